#!/usr/bin/env bash
# Test bed for the share tests: a Samba server on loopback with its own state in a work folder,
# and a private GVfs session (its own session bus, runtime folder and home), torn down afterwards.
#
#   sharebed.sh run COMMAND [ARGS...]   start everything, run COMMAND inside, stop everything;
#                                       exits with COMMAND's status, or 77 when the bed may not
#                                       run here (the reason is printed)
#   sharebed.sh stop-server             inside a run: stop smbd, as a server that dies would
#   sharebed.sh start-server            inside a run: start it again
#
# Inside a run: SHAREBED_DIR, SHAREBED_HOST, SHAREBED_PORT, SHAREBED_USER, SHAREBED_PASSWORD,
# SHAREBED_USER_SHARE (needs the password), SHAREBED_GUEST_SHARE (open to guests), SHAREBED_CTL
# (this script) and SHAREBED_SHARES (the folder holding both shares' contents).
#
# Where nfs-ganesha and rpcbind are installed, an NFS export on loopback too: SHAREBED_NFS_EXPORT
# is its path (served on 127.0.0.1:2049); SHAREBED_NFS_MISSING says why there is none otherwise.
set -euo pipefail

SKIP=77
self=$(readlink -f "$0")

skip() {
    echo "SKIP: $*"
    exit $SKIP
}

port_open() { # host port
    (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null
}

wait_for_port() { # state(open|closed) port
    local i
    for i in $(seq 150); do
        if port_open 127.0.0.1 "$2"; then
            [ "$1" = open ] && return 0
        else
            [ "$1" = closed ] && return 0
        fi
        sleep 0.1
    done
    echo "sharebed: port $2 did not become $1" >&2
    return 1
}

start_server() {
    local dir=$SHAREBED_DIR
    smbd -F -s "$dir/smb.conf" </dev/null >>"$dir/log/smbd.out" 2>&1 &
    wait_for_port open "$SHAREBED_PORT"
}

stop_pid_file() { # file
    local pid
    [ -s "$1" ] || return 0
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        # A child of the run that has ended is a zombie until reaped: that is stopped too.
        [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

stop_server() {
    stop_pid_file "$SHAREBED_DIR/run/smbd.pid"
    wait_for_port closed "$SHAREBED_PORT"
}

pick_port() {
    # 445 is where clients look without being told; take it when it is free, so the tests use
    # plain addresses. Another bed may hold it: then any free port, named in the addresses.
    if ! port_open 127.0.0.1 445; then
        echo 445
        return
    fi
    local port
    for port in $(shuf -i 20000-40000 -n 50); do
        port_open 127.0.0.1 "$port" || {
            echo "$port"
            return
        }
    done
    echo "sharebed: no free port" >&2
    return 1
}

write_config() {
    local dir=$1
    mkdir -p "$dir"/{run,lock,state,cache,private,ncalrpc,log,shares/media,shares/public}
    # Both logins map to "nobody", which must reach and write the share folders.
    chmod 0755 "$dir" "$dir/shares"
    chmod 0777 "$dir/shares/media" "$dir/shares/public"
    # No Unix account is created for the test user: its login maps to "nobody".
    echo "nobody = $SHAREBED_USER" >"$dir/usermap"
    cat >"$dir/smb.conf" <<EOF
[global]
  interfaces = lo
  bind interfaces only = yes
  smb ports = $SHAREBED_PORT
  disable netbios = yes
  server role = standalone server
  map to guest = Bad User
  guest account = nobody
  username map = $dir/usermap
  passdb backend = tdbsam:$dir/private/passdb.tdb
  pid directory = $dir/run
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  private dir = $dir/private
  ncalrpc dir = $dir/ncalrpc
  log file = $dir/log/%m.log
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[$SHAREBED_USER_SHARE]
  path = $dir/shares/media
  read only = no
  valid users = nobody
  guest ok = no
[$SHAREBED_GUEST_SHARE]
  path = $dir/shares/public
  read only = no
  guest ok = yes
EOF
    printf '%s\n%s\n' "$SHAREBED_PASSWORD" "$SHAREBED_PASSWORD" |
        smbpasswd -c "$dir/smb.conf" -s -a nobody >/dev/null
}

# NFS through nfs-ganesha, a user-space server (the kernel here has no NFS server). NFSv3, which
# GVfs speaks, needs rpcbind; one already running is used, else one is started for the run.
start_nfs() {
    local dir=$SHAREBED_DIR
    if ! command -v ganesha.nfsd >/dev/null || ! command -v rpcbind >/dev/null; then
        SHAREBED_NFS_MISSING="nfs-ganesha, nfs-ganesha-vfs and rpcbind are not installed"
        return 0
    fi
    if port_open 127.0.0.1 2049; then
        SHAREBED_NFS_MISSING="port 2049 is taken"
        return 0
    fi
    if ! port_open 127.0.0.1 111; then
        rpcbind -f -w </dev/null >>"$dir/log/rpcbind.out" 2>&1 &
        echo $! >"$dir/run/rpcbind.pid"
        wait_for_port open 111
    fi
    mkdir -p "$dir/nfs/export" "$dir/nfs/recovery"
    chmod 0755 "$dir/nfs"
    chmod 0777 "$dir/nfs/export"
    cat >"$dir/nfs/ganesha.conf" <<EOF
NFS_CORE_PARAM {
    Bind_addr = 127.0.0.1;
    Protocols = 3, 4;
    Enable_NLM = false;
    Enable_RQUOTA = false;
    NFS_Port = 2049;
}
NFSV4 {
    Graceless = true;
    RecoveryBackend = fs;
    RecoveryRoot = $dir/nfs/recovery;
}
EXPORT {
    Export_Id = 1;
    Path = $dir/nfs/export;
    Pseudo = $dir/nfs/export;
    Access_Type = RW;
    Squash = No_Root_Squash;
    Protocols = 3, 4;
    Transports = TCP;
    SecType = sys;
    FSAL { Name = VFS; }
}
EOF
    ganesha.nfsd -L "$dir/log/ganesha.log" -f "$dir/nfs/ganesha.conf" -p "$dir/run/ganesha.pid" \
        -N NIV_EVENT
    wait_for_port open 2049
    SHAREBED_NFS_EXPORT=$dir/nfs/export
}

teardown() {
    set +e
    stop_pid_file "$SHAREBED_DIR/run/smbd.pid"
    stop_pid_file "$SHAREBED_DIR/run/samba-dcerpcd.pid"
    stop_pid_file "$SHAREBED_DIR/run/ganesha.pid"
    stop_pid_file "$SHAREBED_DIR/run/rpcbind.pid"
    # GVfs's FUSE folder goes with its session, a test's own mounts with the test; whatever a
    # crash left behind in the work folder must not stay mounted.
    local mountpoint
    awk -v dir="$SHAREBED_DIR/" 'index($2, dir) == 1 { print $2 }' /proc/self/mounts | sort -r |
        while read -r mountpoint; do umount -l "$mountpoint"; done
    if [ -n "${SHAREBED_KEEP:-}" ]; then
        echo "sharebed: kept $SHAREBED_DIR"
    else
        rm -rf "$SHAREBED_DIR"
    fi
}

run() {
    if [ "${CI:-}" != true ] && [ "${BERTHLINE_TESTBED_FORCE:-}" != 1 ]; then
        skip "the share tests start a Samba server and a GVfs session; they run only where" \
            "CI=true or BERTHLINE_TESTBED_FORCE=1"
    fi
    [ "$(id -u)" = 0 ] || skip "smbd needs root to serve the test shares"
    local tool
    for tool in smbd smbpasswd dbus-run-session /usr/libexec/gvfsd /usr/libexec/gvfsd-smb; do
        command -v "$tool" >/dev/null || {
            echo "sharebed: $tool is missing (scripts/deps.sh test installs it)" >&2
            exit 1
        }
    done

    export SHAREBED_DIR
    SHAREBED_DIR=$(mktemp -d "${TMPDIR:-/tmp}/berthline-sharebed.XXXXXX")
    trap teardown EXIT
    trap 'exit 143' TERM INT
    export SHAREBED_HOST=127.0.0.1 SHAREBED_USER=editor SHAREBED_PASSWORD=Sh4re-b3d
    export SHAREBED_USER_SHARE=media SHAREBED_GUEST_SHARE=public
    export SHAREBED_CTL=$self SHAREBED_SHARES=$SHAREBED_DIR/shares
    export SHAREBED_PORT
    SHAREBED_PORT=$(pick_port)
    write_config "$SHAREBED_DIR"
    start_server
    export SHAREBED_NFS_EXPORT= SHAREBED_NFS_MISSING=
    start_nfs

    mkdir -m 700 "$SHAREBED_DIR/xdg" "$SHAREBED_DIR/home"
    local status=0
    env XDG_RUNTIME_DIR="$SHAREBED_DIR/xdg" HOME="$SHAREBED_DIR/home" \
        XDG_CONFIG_HOME="$SHAREBED_DIR/home/.config" XDG_DATA_HOME="$SHAREBED_DIR/home/.local/share" \
        XDG_CACHE_HOME="$SHAREBED_DIR/home/.cache" GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 \
        GIO_USE_VOLUME_MONITOR=unix \
        dbus-run-session -- "$@" </dev/null || status=$?
    return $status
}

case "${1:-}" in
run)
    shift
    run "$@"
    ;;
stop-server)
    stop_server
    ;;
start-server)
    start_server
    ;;
*)
    echo "usage: $0 run COMMAND [ARGS...] | stop-server | start-server" >&2
    exit 2
    ;;
esac

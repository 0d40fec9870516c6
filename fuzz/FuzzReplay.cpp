// Runs a fuzz target without libFuzzer: every file of the seed corpus, then a fixed number of
// mutations of them drawn from a fixed seed, so that the normal and the sanitizer builds of the
// tests put every parser through the same varied input on every run. An input that fails is
// written to "crash-<target>" in the working folder; `<target> FILE` replays it alone.
#include "FuzzCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace
{

// The input under test and where it goes if the target dies on it; both set before the run,
// so that the handlers below only write (async-signal-safe).
QByteArray current;
char crashFile[4096];

void saveCurrent()
{
    const int fd = ::open(crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < current.size()) {
        const ssize_t n = ::write(fd, current.constData() + done, size_t(current.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    static const char note[] = "input written to the crash file\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, note, sizeof note - 1);
}

void onSignal(int signal)
{
    saveCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(const QByteArray& input)
{
    current = input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(current.constData()),
                           size_t(current.size()));
}

// xorshift64*: the same sequence on every machine and every run.
class Random
{
public:
    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ULL;
    }
    qsizetype below(qsizetype n) { return n <= 0 ? 0 : qsizetype(next() % quint64(n)); }

private:
    quint64 m_state = 0x9E3779B97F4A7C15ULL;
};

// Bytes that parsers of text treat specially.
constexpr char special[] = {'\0', '\n', ' ',    '\t',   '\\',   '%', '"',    '/',    ':',    '@',
                            '{',  '}',  '[',    ']',    ',',    '-', '\x7f', '\xc3', '\xe9', '\xff',
                            '0',  '9',  '\xed', '\xa0', '\x80', 'p', 'c',    'n',    '#',    '?'};

QByteArray mutated(const QList<QByteArray>& corpus, Random& random)
{
    QByteArray data = corpus.at(random.below(corpus.size()));
    const int steps = 1 + int(random.below(4));
    for (int step = 0; step < steps; ++step) {
        const qsizetype at = random.below(data.size() + 1);
        switch (random.below(7)) {
        case 0: // flip a bit
            if (!data.isEmpty())
                data[random.below(data.size())] ^= char(1 << random.below(8));
            break;
        case 1: // a special byte in place of another
            if (!data.isEmpty())
                data[random.below(data.size())] = special[random.below(sizeof special)];
            break;
        case 2: // a special byte added
            data.insert(at, special[random.below(sizeof special)]);
            break;
        case 3: // a stretch removed
            data.remove(at, random.below(16) + 1);
            break;
        case 4: // a stretch repeated
            if (at < data.size())
                data.insert(at, data.mid(at, random.below(32) + 1));
            break;
        case 5: { // a stretch of another input spliced in
            const QByteArray& other = corpus.at(random.below(corpus.size()));
            const qsizetype from = random.below(other.size());
            data.insert(at, other.mid(from, random.below(64) + 1));
            break;
        }
        default: // cut short
            data.truncate(at);
            break;
        }
    }
    return data.left(8192);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int mutations = 0;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--mutations")) {
        mutations = arguments.at(1).toInt();
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: %s [--mutations N] FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }

    const QByteArray crashPath = QFile::encodeName(QDir::current().absoluteFilePath(
        QStringLiteral("crash-") + QFileInfo(app.applicationFilePath()).fileName()));
    std::strncpy(crashFile, crashPath.constData(), sizeof crashFile - 1);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onSignal);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(saveCurrent);

    QList<QByteArray> corpus;
    for (const QString& argument : arguments) {
        QStringList files;
        if (QFileInfo(argument).isDir()) {
            QDirIterator it(argument, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
            std::sort(files.begin(), files.end());
        } else {
            files.append(argument);
        }
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            corpus.append(file.readAll());
        }
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "no input found\n");
        return 2;
    }

    for (const QByteArray& input : corpus)
        run(input);
    Random random;
    for (int i = 0; i < mutations; ++i)
        run(mutated(corpus, random));
    std::printf("%lld inputs: %lld seeds, %d mutations; no failure\n",
                static_cast<long long>(corpus.size()) + mutations,
                static_cast<long long>(corpus.size()), mutations);
    return 0;
}

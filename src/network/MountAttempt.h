#pragma once

#include <QString>
#include <functional>
#include <optional>

// One mount of a share raced against a probe of its server. Each answers once; the caller hears
// once, from whichever settles the attempt first, so that an absent server ends the wait at the
// probe's time limit whatever GVfs does meanwhile. Main thread only.
class MountAttempt
{
public:
    using Completion = std::function<void(bool success, std::optional<QString> message)>;

    // What has been heard so far.
    struct State {
        std::optional<bool> reachable;                 // the probe's answer
        std::optional<std::optional<QString>> mounted; // the mount's answer: its failure, if any
    };
    struct Outcome {
        bool success = false;
        std::optional<QString> message;
        bool operator==(const Outcome&) const = default;
    };

    // The rules, in order: a server that did not answer the probe ends the attempt with
    // `unreachable` (the mount's own failure would say less); a mount that succeeded ends it;
    // a mount that failed ends it once the probe has found the server (until then the probe is
    // waited for, to tell what the failure means). Nothing else ends it.
    static std::optional<Outcome> settle(const State& state, const QString& unreachable);

    MountAttempt(Completion completion, QString unreachable);

    void probeAnswered(bool reachable);
    void mountAnswered(std::optional<QString> failure);
    // Ends the attempt with a failure `message`, unless it has ended.
    void abandon(const QString& message);

    // True the first time only: one probe per attempt.
    bool startProbe() { return !std::exchange(m_probing, true); }
    bool mountHasAnswered() const { return m_state.mounted.has_value(); }

private:
    void answer(Outcome outcome);

    Completion m_completion;
    QString m_unreachable;
    State m_state;
    bool m_probing = false;
    bool m_answered = false;
};

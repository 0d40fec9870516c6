/*
 * Combines a probe's answer and a mount's answer into one completion. Each answer is stored in the
 * shared state and the rules are applied again, so the two may arrive in either order. Abandoning
 * skips the rules but passes through the same once-only gate.
 */
#include "network/MountAttempt.h"

std::optional<MountAttempt::Outcome> MountAttempt::settle(const State& state,
                                                          const QString& unreachable)
{
    // An unanswered probe is an empty optional, which does not equal false, so this waits for a
    // real "no".
    if (state.reachable == false)
        return Outcome{false, unreachable};
    if (!state.mounted)
        return std::nullopt;
    const std::optional<QString>& failure = *state.mounted;
    if (!failure)
        return Outcome{true, std::nullopt};
    if (state.reachable == true)
        return Outcome{false, failure};
    return std::nullopt;
}

MountAttempt::MountAttempt(Completion completion, QString unreachable)
    : m_completion(std::move(completion)), m_unreachable(std::move(unreachable))
{
}

void MountAttempt::probeAnswered(bool reachable)
{
    m_state.reachable = reachable;
    if (const std::optional<Outcome> outcome = settle(m_state, m_unreachable))
        answer(*outcome);
}

void MountAttempt::mountAnswered(std::optional<QString> failure)
{
    m_state.mounted = std::move(failure);
    if (const std::optional<Outcome> outcome = settle(m_state, m_unreachable))
        answer(*outcome);
}

void MountAttempt::abandon(const QString& message)
{
    answer({false, message});
}

void MountAttempt::answer(Outcome outcome)
{
    // The flag is set before the completion runs, so a call made from inside it is ignored too.
    if (std::exchange(m_answered, true))
        return;
    m_completion(outcome.success, std::move(outcome.message));
}

#pragma once

#include <QString>

// How an operation the user asked for ended: done; failed, with the words the user is told and
// the services' own text behind them (for the log); or cancelled by the user, which needs no
// words. Every asynchronous operation's completion hands over one.
struct Outcome {
    enum class Kind { done, failed, cancelled };

    Kind kind = Kind::done;
    QString message; // failed: what the user is told
    QString raw;     // failed: what the services said, as they said it (may be empty)

    static Outcome done() { return {}; }
    static Outcome failed(QString message, QString raw = {})
    {
        return {Kind::failed, std::move(message), std::move(raw)};
    }
    static Outcome cancelled() { return {Kind::cancelled, {}, {}}; }

    bool isDone() const { return kind == Kind::done; }
    bool isFailed() const { return kind == Kind::failed; }
    bool isCancelled() const { return kind == Kind::cancelled; }

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

#pragma once

#include "model/Drive.h"

#include <QString>
#include <optional>

// How an operation the user asked for ended: done; failed, with the words the user is told and
// the services' own text behind them (for the log); or cancelled by the user, which needs no
// words. Every asynchronous operation's completion hands over one.
struct Outcome {
    enum class Kind { done, failed, cancelled };

    Kind kind = Kind::done;
    QString message; // failed: what the user is told
    QString raw;     // failed: what the services said, as they said it (may be empty)
    // A failed unmount: the drive, whether it is in use and who holds it (for the force offer).
    std::optional<UnmountFailure> unmount;

    static Outcome done() { return {}; }
    static Outcome failed(QString message, QString raw = {})
    {
        return {Kind::failed, std::move(message), std::move(raw), std::nullopt};
    }
    static Outcome unmountFailed(UnmountFailure failure, QString raw = {})
    {
        QString message = failure.message;
        return {Kind::failed, std::move(message), std::move(raw), std::move(failure)};
    }
    static Outcome cancelled() { return {Kind::cancelled, {}, {}, std::nullopt}; }

    bool isDone() const { return kind == Kind::done; }
    bool isFailed() const { return kind == Kind::failed; }
    bool isCancelled() const { return kind == Kind::cancelled; }

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

#pragma once

#include "operations/commontask.h"

#include <QNetworkReply>

// How tasks repeat failed requests: one row per kind of task. A task's retries form one budget for
// all its requests; the task decides when a success renews it.
struct RetryRule
{
    OperationType operation;
    int maxRetries;
    int delayMs;
};

// The rule for a kind of task.
RetryRule retryRule(OperationType operation);

// Errors that no retry can mend (the store refused, or the request was cancelled): every task
// reports them at once.
bool isFinalError(QNetworkReply::NetworkError error);

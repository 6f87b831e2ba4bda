#include "operations/retryrules.h"

#include <algorithm>
#include <iterator>

namespace {

const RetryRule rules[] = {
    {PrintOperation, 3, 1000},
    {CopyOperation, 3, 1000},
    // A whole document is a large request: the store gets longer to recover.
    {DownloadOperation, 3, 2000},
    {OrderOperation, 3, 1000},
};

const QNetworkReply::NetworkError finalErrors[] = {
    QNetworkReply::ContentAccessDenied,
    QNetworkReply::ContentOperationNotPermittedError,
    QNetworkReply::OperationCanceledError,
};

} // namespace

RetryRule retryRule(OperationType operation)
{
    const auto rule = std::find_if(std::begin(rules), std::end(rules), [operation](const RetryRule &rule) {
        return rule.operation == operation;
    });
    // A kind without a row of its own is not retried.
    return rule != std::end(rules) ? *rule : RetryRule{operation, 0, 0};
}

bool isFinalError(QNetworkReply::NetworkError error)
{
    return std::find(std::begin(finalErrors), std::end(finalErrors), error) != std::end(finalErrors);
}

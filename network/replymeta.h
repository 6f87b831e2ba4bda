#pragma once

class QNetworkReply;

// Makes `target` look like `source` to its user: operation, request, URL, every raw header (in the
// source's order) and the attributes HTTP status, reason phrase, from-cache and redirection target.
// Emits target->metaDataChanged() at the end. Used by replies that wrap another reply.
void copyReplyMeta(QNetworkReply *target, const QNetworkReply *source);

#pragma once

class QSaveFile;
class QString;

// Puts a save file in place only once the disk holds all of it. QSaveFile::commit() does not look at
// a failed flush of its write buffer: on a full disk every write() "succeeds" into the buffer, the
// final flush fails, and commit() still renames the short file over the target. This flushes and
// syncs first; on any failure the new file is dropped (the target stays as it was) and errorString,
// when given, gets the system's reason ("No space left on device").
bool commitSaveFile(QSaveFile &file, QString *errorString = nullptr);

#pragma once

// Folder texts of the tool. A folder text is empty or ends with '/'; texts
// from an older Windows installation may use '\' in their relative forms.

#include <QString>
#include <QStringList>
#include <filesystem>

namespace relocator {

// Appends '/' to a non-empty text that does not end with one.
QString WithSeparator(const QString& folder);

// A stored folder value as the tool uses it: relative forms (".\", "..\")
// get '/' for '\', a non-empty text gets a trailing '/', and a leading "./"
// is replaced by `application`. Other relative forms stay unresolved.
QString StoredFolder(const QString& value, const QString& application);

// An absolute folder text as it is spelt on disk. Windows ignores the case
// of names, so an old installation may say "DATA" for the folder "Data".
// Each name that does not exist as written takes the one folder beside it
// that differs only in case; with none, or with several (listed in
// `ambiguous` as paths), that name and the rest stay as written. Relative
// texts stay as they are.
QString MatchFolderCase(const QString& folder, QStringList* ambiguous = nullptr);

// Equal ignoring case, or the same folder on disk.
bool SameFolder(const QString& a, const QString& b);

// True when `inner` is `outer` or lies below it, after both are made
// absolute and their links resolved.
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);

std::filesystem::path ToPath(const QString& text);
QString FromPath(const std::filesystem::path& path);

}  // namespace relocator

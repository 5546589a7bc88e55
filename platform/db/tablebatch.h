#pragma once
// Many changes to dBASE tables as one write per file: a user action that
// inserts or edits row after row (an import, a dialog's OK) reaches each
// file once instead of once per row.
#include <QStringList>

#include <functional>

namespace kv {

// The changes made inside `change` to the tables `files` (by SQL statements
// and by cursors alike) reach each file once, when it ends; nested calls join
// the outer one. A statement that fails inside takes back only its own
// changes. When `change` throws, every table goes back to its rows before it
// and the failure is raised; when a file cannot be written, that table goes
// back and the failure is raised (files written before it stay written, so
// each file is either as it was or as it is after all of the changes).
// Raises when a table cannot be opened.
void UpdateTables(const QStringList &files, const std::function<void()> &change);

} // namespace kv

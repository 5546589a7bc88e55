#pragma once
// What the start does with the saves a kill interrupted in the program's
// folders, before anything reads them: every journal of several files saved
// as one is finished or dropped (platform/filejournal.h), the user's models
// base an import of an earlier version had set aside is put back, and the
// temporary files of single writes and what a killed session kept in
// "Temp\" go. Run only when no other copy of the program works on the folder.
#include <QStringList>

namespace kv {

class Paths;

// The messages for the user: a journal that is not the program's own (left
// alone), a switch that could not be finished (and why). Empty when all went.
QStringList RecoverProgramFolder(const Paths &paths);

// An import of the models catalog of an earlier version, killed half-way,
// left the user's base in "Temp\Models.dat" and "Models.dat" emptied: the
// kept base is put back when "Models.dat" holds no section (or is not whole)
// and the kept one is whole; the kept copy then goes in every case.
void RecoverModelsImport(const Paths &paths);

}   // namespace kv

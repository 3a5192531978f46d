#pragma once
// The four numbered compiler / programmer / next-program sets that F9 and
// Shift+F9 run, and the settings of the batch runner. Set 0 means "none":
// every text empty and every switch off.
#include <QString>
#include <array>
#include <functional>

#include "shell/data/item_kinds.h"

namespace zorvo {

class IniFile;

struct CompilerSet {
    QString compilerPath;
    QString compilerSwitches; // "%S" source file, "%L" library folder
    bool showAsm = true;
    bool showLog = true;
    bool runProgrammer = false;
    QString uploaderPath;            // programmer / uploader
    QString uploaderParameters;           // "%D" device, "%F" hex file
    bool uploaderWait = false;
    bool run = false;          // run the next PC program after uploading
    QString runp;

    bool operator==(const CompilerSet &) const = default;
};

struct BatchSettings {
    QString defaultFolder;
    QString outputFile;
    bool redirectOutput = true;
    int newOrAppend = 0;      // 0 new file, 1 append
    int outputInNewWindow = 0;  // 0 current editor, 1 separate editor
    bool insertBatchSource = false;
    bool waitForBatch = true;
    int timeoutSeconds = 10;            // seconds, 2..1000

    bool operator==(const BatchSettings &) const = default;
};

// What the "Compiler" and "Batch" pages edit; one instance lives for the run.
struct CompilerSettings {
    std::array<CompilerSet, 5> sets;  // index 0 is "none" and stays empty
    int f9Set = 0;                     // set run by F9 (0 none, 1..4)
    int shiftF9Set = 0;               // set run by Shift+F9
    QString helpPath;                  // "Edit_JAL_helppath"
    BatchSettings batch;

    // The set for F9 (selector 1) or Shift+F9 (selector 2); set 0 when none.
    const CompilerSet &setFor(int selector) const;
    const CompilerSet &set(int n) const;
};

CompilerSettings &compilerSettings();

// Document types as the preferences know them: 3 and 4 JAL, 6 batch.
void readCompilerSets(CompilerSettings &settings, const IniFile &ini, ItemKind docType);
// Writes what readCompilerSets reads ("JAL compiler" is erased first; the
// "Uploader" and "Batch CodeEditor" sections keep keys we do not write).
void writeCompilerSets(const CompilerSettings &settings, IniFile &ini, ItemKind docType);

// What a highlighter registry calls when it applies a JAL (mapped to
// JalSource) or batch language for the first time, and again after a save:
// it reads the sets or the batch settings into `settings` and notes them as
// read in this run.
std::function<void(ItemKind mappedDocType, const IniFile &ini)> compilerSettingsLoader(CompilerSettings &settings);
// Reads the JAL sets or the batch settings into `settings`
// unless they were read before in this run; true when read now.
bool ensureCompilerSettingsRead(CompilerSettings &settings, const IniFile &ini, ItemKind mappedDocType);
// Forgets which settings were read (tests start a new "run").
void forgetCompilerSettingsRead(const CompilerSettings &settings);

} // namespace zorvo

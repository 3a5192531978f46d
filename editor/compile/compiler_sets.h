#pragma once
// The four numbered compiler / programmer / next-program sets that F9 and
// Shift+F9 run, and the settings of the batch runner. Set 0 means "none":
// every text empty and every switch off.
#include <QString>
#include <array>

class IniFile;

struct TCompilerSet {
    QString compiler_path;
    QString compiler_switches; // "%S" source file, "%L" library folder
    bool show_asm = true;
    bool show_log = true;
    bool run_programmer = false;
    QString ug_exe;            // programmer / uploader
    QString ug_pars;           // "%D" device, "%F" hex file
    bool ug_wait = false;
    bool run = false;          // run the next PC program after uploading
    QString runp;

    bool operator==(const TCompilerSet &) const = default;
};

struct TBatchSettings {
    QString Edit_batch_defdir;
    QString edit_batch_output_file;
    bool cb_redirect_output = true;
    int rg_batch_new_append = 0;      // 0 new file, 1 append
    int rg_output_in_new_window = 0;  // 0 current editor, 1 separate editor
    bool cb_batch_insert_batch_source = false;
    bool cb_batch_wait = true;
    int Spin_timeout = 10;            // seconds, 2..1000

    bool operator==(const TBatchSettings &) const = default;
};

// What the "Compiler" and "Batch" pages edit; one instance lives for the run.
struct CompilerSettings {
    std::array<TCompilerSet, 5> sets;  // index 0 is "none" and stays empty
    int rg_f9 = 0;                     // set run by F9 (0 none, 1..4)
    int rg_shift_f9 = 0;               // set run by Shift+F9
    QString helpPath;                  // "Edit_JAL_helppath"
    TBatchSettings batch;

    // The set for F9 (selector 1) or Shift+F9 (selector 2); set 0 when none.
    const TCompilerSet &setFor(int selector) const;
    const TCompilerSet &set(int n) const;
};

CompilerSettings &compilerSettings();

// Document types as the preferences know them: 3 and 4 JAL, 6 batch.
void ReadCompilerSets(CompilerSettings &settings, const IniFile &ini, int docType);
// Writes what ReadCompilerSets reads ("JAL compiler" is erased first; the
// "Uploader" and "Batch CodeEditor" sections keep keys we do not write).
void WriteCompilerSets(const CompilerSettings &settings, IniFile &ini, int docType);

/*
 * Moves compiler and batch settings between an ini file and a CompilerSettings object, with the
 * document kind choosing which half is read or written; other kinds leave both sides alone. Two
 * address sets remember which objects have had their JAL or batch half read in this run. The
 * loader function reads every time and notes the object, whereas ensureCompilerSettingsRead reads
 * only if no note exists, so values already in memory are not overwritten. Forgetting an object
 * clears both notes and makes the next ensure call read again.
 */
#include "editor/compile/compiler_sets.h"

#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/data/shared_services.h"

#include <QSet>

#include <algorithm>

namespace zorvo {

namespace {
const QString SecCompiler = QStringLiteral("JAL compiler");
const QString SecUploader = QStringLiteral("Uploader");
const QString SecBatch = QStringLiteral("Batch CodeEditor");

// The set number is appended directly to the word, so "compiler_path" and 3 give "compiler_path3".
// Reader and writer both build their keys here and must pass the same words.
QString compilerSetKey(const char *word, int n)
{
    return QString::fromLatin1(word) + QString::number(n);
}

} // namespace

CompilerSettings &compilerSettings()
{
    // Created on the first call and then shared: callers get a reference to the same object, so a
    // change made through one is seen by the others.
    static CompilerSettings settings;
    return settings;
}

const CompilerSet &CompilerSettings::set(int n) const
{
    // An out-of-range number goes to the nearest end and not to "none": -1 gives set 0, but 7
    // gives set 4. The clamp also keeps the array index valid.
    return sets[size_t(std::clamp(n, 0, 4))];
}

const CompilerSet &CompilerSettings::setFor(int selector) const
{
    // Only selector 2 picks the Shift+F9 set; every other value, not just 1, falls to F9.
    return set(selector == 2 ? shiftF9Set : f9Set);
}

void readCompilerSets(CompilerSettings &s, const IniFile &ini, ItemKind docType)
{
    if (isJalKind(docType)) {
        // The three numbers are default, lowest and highest: a missing key selects set 0, and 4 is
        // the last index of the sets array.
        s.f9Set = readIntegerInRange(ini, SecCompiler, "rg_f9", 0, 0, 4);
        s.shiftF9Set = readIntegerInRange(ini, SecCompiler, "rg_shift_f9", 0, 0, 4);
        // The library path is not a member of the settings object, so reading into any
        // CompilerSettings, even a temporary one, changes it for everyone who uses it.
        jalDefaultLibPath = ini.readString(SecCompiler, "last_lib_path", "");
        s.helpPath = ini.readString(SecCompiler, "Edit_JAL_helppath", "");
        // Starts at 1 so that set 0 keeps its initial values; nothing is stored for it.
        for (int n = 1; n <= 4; ++n) {
            CompilerSet &c = s.sets[size_t(n)];
            c.compilerSwitches = ini.readString(SecCompiler, compilerSetKey("compiler_switches", n), "");
            c.compilerPath = ini.readString(SecCompiler, compilerSetKey("compiler_path", n), "");
            c.showAsm = ini.readBool(SecCompiler, compilerSetKey("show_asm", n), true);
            c.showLog = ini.readBool(SecCompiler, compilerSetKey("show_log", n), true);
            c.runProgrammer = ini.readBool(SecCompiler, compilerSetKey("run_programmer", n), false);
            c.uploaderPath = ini.readString(SecUploader, compilerSetKey("ug_exe", n), "");
            c.uploaderParameters = ini.readString(SecUploader, compilerSetKey("ug_pars", n), "");
            c.uploaderWait = ini.readBool(SecUploader, compilerSetKey("ug_wait", n), false);
            c.run = ini.readBool(SecUploader, compilerSetKey("run", n), false);
            c.runp = ini.readString(SecUploader, compilerSetKey("runp", n), "");
        }
    } else if (docType == ItemKind::BatchFile) {
        BatchSettings &b = s.batch;
        b.defaultFolder = ini.readString(SecBatch, "Edit_batch_defdir", "");
        b.outputFile = ini.readString(SecBatch, "edit_batch_output_file", "");
        b.redirectOutput = ini.readBool(SecBatch, "cb_redirect_output", true);
        b.newOrAppend = readIntegerInRange(ini, SecBatch, "rg_batch_new_append", 0, 0, 1);
        b.outputInNewWindow = readIntegerInRange(ini, SecBatch, "rg_output_in_new_window", 0, 0, 1);
        b.insertBatchSource = ini.readBool(SecBatch, "cb_batch_insert_batch_source", false);
        b.waitForBatch = ini.readBool(SecBatch, "cb_batch_wait", true);
        // Default 10 with bounds 2 and 1000, the same default and range as the timeoutSeconds
        // field.
        b.timeoutSeconds = readIntegerInRange(ini, SecBatch, "Spin_timeout", 10, 2, 1000);
    }
}

void writeCompilerSets(const CompilerSettings &s, IniFile &ini, ItemKind docType)
{
    if (isJalKind(docType)) {
        // Has to come before the writes, or it would remove the keys just written. Since the whole
        // section goes, a key added to the reader must also be written below, or the next save
        // loses it.
        ini.eraseSection(SecCompiler);
        ini.writeInteger(SecCompiler, "rg_f9", s.f9Set);
        ini.writeInteger(SecCompiler, "rg_shift_f9", s.shiftF9Set);
        ini.writeString(SecCompiler, "last_lib_path", jalDefaultLibPath);
        ini.writeString(SecCompiler, "Edit_JAL_helppath", s.helpPath);
        for (int n = 1; n <= 4; ++n) {
            const CompilerSet &c = s.sets[size_t(n)];
            ini.writeString(SecCompiler, compilerSetKey("compiler_switches", n), c.compilerSwitches);
            ini.writeString(SecCompiler, compilerSetKey("compiler_path", n), c.compilerPath);
            ini.writeBool(SecCompiler, compilerSetKey("show_asm", n), c.showAsm);
            ini.writeBool(SecCompiler, compilerSetKey("show_log", n), c.showLog);
            ini.writeBool(SecCompiler, compilerSetKey("run_programmer", n), c.runProgrammer);
        }
        // These keys belong to the uploader section, which is not erased: keys of the same name
        // are overwritten and others stay.
        for (int n = 1; n <= 4; ++n) {
            const CompilerSet &c = s.sets[size_t(n)];
            ini.writeString(SecUploader, compilerSetKey("ug_exe", n), c.uploaderPath);
            ini.writeString(SecUploader, compilerSetKey("ug_pars", n), c.uploaderParameters);
            ini.writeBool(SecUploader, compilerSetKey("ug_wait", n), c.uploaderWait);
            ini.writeBool(SecUploader, compilerSetKey("run", n), c.run);
            ini.writeString(SecUploader, compilerSetKey("runp", n), c.runp);
            writeDebugLog("write=" + QString::number(n) + "/" + c.runp);
        }
    } else if (docType == ItemKind::BatchFile) {
        const BatchSettings &b = s.batch;
        ini.writeString(SecBatch, "Edit_batch_defdir", b.defaultFolder);
        ini.writeString(SecBatch, "edit_batch_output_file", b.outputFile);
        ini.writeBool(SecBatch, "cb_redirect_output", b.redirectOutput);
        ini.writeInteger(SecBatch, "rg_batch_new_append", b.newOrAppend);
        ini.writeInteger(SecBatch, "rg_output_in_new_window", b.outputInNewWindow);
        ini.writeBool(SecBatch, "cb_batch_insert_batch_source", b.insertBatchSource);
        ini.writeBool(SecBatch, "cb_batch_wait", b.waitForBatch);
        ini.writeInteger(SecBatch, "Spin_timeout", b.timeoutSeconds);
    }
}

namespace {
// Entries are addresses, not contents, so two objects with equal values are tracked apart. A note
// lasts until forgetCompilerSettingsRead removes it.
QSet<const CompilerSettings *> &readJal()
{
    static QSet<const CompilerSettings *> s;
    return s;
}
QSet<const CompilerSettings *> &readBatch()
{
    static QSet<const CompilerSettings *> s;
    return s;
}
} // namespace

std::function<void(ItemKind, const IniFile &)> compilerSettingsLoader(CompilerSettings &settings)
{
    // The returned function keeps this pointer and no copy, so the settings object must outlive
    // every copy of the function.
    CompilerSettings *target = &settings;
    return [target](ItemKind mappedDocType, const IniFile &ini) {
        // Every first apply (and every apply after a save) reads the file again.
        readCompilerSets(*target, ini, mappedDocType);
        // Compares with JalSource alone, so callers pass the mapped kind; another JAL kind would
        // be read but not noted.
        if (mappedDocType == ItemKind::JalSource)
            readJal().insert(target);
        else if (mappedDocType == ItemKind::BatchFile)
            readBatch().insert(target);
    };
}

bool ensureCompilerSettingsRead(CompilerSettings &settings, const IniFile &ini, ItemKind mappedDocType)
{
    QSet<const CompilerSettings *> *done = mappedDocType == ItemKind::JalSource   ? &readJal()
                                           : mappedDocType == ItemKind::BatchFile ? &readBatch()
                                                                                  : nullptr;
    // False covers two cases: a kind that is not tracked here, and settings that were already
    // read. Neither touches the settings object.
    if (!done || done->contains(&settings))
        return false;
    readCompilerSets(settings, ini, mappedDocType);
    done->insert(&settings);
    return true;
}

void forgetCompilerSettingsRead(const CompilerSettings &settings)
{
    readJal().remove(&settings);
    readBatch().remove(&settings);
}

} // namespace zorvo

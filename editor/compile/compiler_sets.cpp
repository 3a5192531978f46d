#include "editor/compile/compiler_sets.h"

#include "platform/ini_file.h"
#include "shell/data_module.h"

#include <algorithm>

namespace {
const QString SecCompiler = QStringLiteral("JAL compiler");
const QString SecUploader = QStringLiteral("Uploader");
const QString SecBatch = QStringLiteral("Batch CodeEditor");

QString key(const char *word, int n)
{
    return QString::fromLatin1(word) + QString::number(n);
}

bool isJal(int docType)
{
    return docType == 3 || docType == 4;
}
} // namespace

CompilerSettings &compilerSettings()
{
    static CompilerSettings settings;
    return settings;
}

const TCompilerSet &CompilerSettings::set(int n) const
{
    return sets[size_t(std::clamp(n, 0, 4))];
}

const TCompilerSet &CompilerSettings::setFor(int selector) const
{
    return set(selector == 2 ? rg_shift_f9 : rg_f9);
}

void ReadCompilerSets(CompilerSettings &s, const IniFile &ini, int docType)
{
    if (isJal(docType)) {
        s.rg_f9 = std::clamp(ini.readInteger(SecCompiler, "rg_f9", 0), 0, 4);
        s.rg_shift_f9 = std::clamp(ini.readInteger(SecCompiler, "rg_shift_f9", 0), 0, 4);
        JalDefaultLibPath = ini.readString(SecCompiler, "last_lib_path", "");
        s.helpPath = ini.readString(SecCompiler, "Edit_JAL_helppath", "");
        for (int n = 1; n <= 4; ++n) {
            TCompilerSet &c = s.sets[size_t(n)];
            c.compiler_switches = ini.readString(SecCompiler, key("compiler_switches", n), "");
            c.compiler_path = ini.readString(SecCompiler, key("compiler_path", n), "");
            c.show_asm = ini.readBool(SecCompiler, key("show_asm", n), true);
            c.show_log = ini.readBool(SecCompiler, key("show_log", n), true);
            c.run_programmer = ini.readBool(SecCompiler, key("run_programmer", n), false);
            c.ug_exe = ini.readString(SecUploader, key("ug_exe", n), "");
            c.ug_pars = ini.readString(SecUploader, key("ug_pars", n), "");
            c.ug_wait = ini.readBool(SecUploader, key("ug_wait", n), false);
            c.run = ini.readBool(SecUploader, key("run", n), false);
            c.runp = ini.readString(SecUploader, key("runp", n), "");
        }
    } else if (docType == 6) {
        TBatchSettings &b = s.batch;
        b.Edit_batch_defdir = ini.readString(SecBatch, "Edit_batch_defdir", "");
        b.edit_batch_output_file = ini.readString(SecBatch, "edit_batch_output_file", "");
        b.cb_redirect_output = ini.readBool(SecBatch, "cb_redirect_output", true);
        b.rg_batch_new_append = std::clamp(ini.readInteger(SecBatch, "rg_batch_new_append", 0), 0, 1);
        b.rg_output_in_new_window = std::clamp(ini.readInteger(SecBatch, "rg_output_in_new_window", 0), 0, 1);
        b.cb_batch_insert_batch_source = ini.readBool(SecBatch, "cb_batch_insert_batch_source", false);
        b.cb_batch_wait = ini.readBool(SecBatch, "cb_batch_wait", true);
        b.Spin_timeout = std::clamp(ini.readInteger(SecBatch, "Spin_timeout", 10), 2, 1000);
    }
}

void WriteCompilerSets(const CompilerSettings &s, IniFile &ini, int docType)
{
    if (isJal(docType)) {
        ini.eraseSection(SecCompiler);
        ini.writeInteger(SecCompiler, "rg_f9", s.rg_f9);
        ini.writeInteger(SecCompiler, "rg_shift_f9", s.rg_shift_f9);
        ini.writeString(SecCompiler, "last_lib_path", JalDefaultLibPath);
        ini.writeString(SecCompiler, "Edit_JAL_helppath", s.helpPath);
        for (int n = 1; n <= 4; ++n) {
            const TCompilerSet &c = s.sets[size_t(n)];
            ini.writeString(SecCompiler, key("compiler_switches", n), c.compiler_switches);
            ini.writeString(SecCompiler, key("compiler_path", n), c.compiler_path);
            ini.writeBool(SecCompiler, key("show_asm", n), c.show_asm);
            ini.writeBool(SecCompiler, key("show_log", n), c.show_log);
            ini.writeBool(SecCompiler, key("run_programmer", n), c.run_programmer);
        }
        for (int n = 1; n <= 4; ++n) {
            const TCompilerSet &c = s.sets[size_t(n)];
            ini.writeString(SecUploader, key("ug_exe", n), c.ug_exe);
            ini.writeString(SecUploader, key("ug_pars", n), c.ug_pars);
            ini.writeBool(SecUploader, key("ug_wait", n), c.ug_wait);
            ini.writeBool(SecUploader, key("run", n), c.run);
            ini.writeString(SecUploader, key("runp", n), c.runp);
            WriteDebugLog("write=" + QString::number(n) + "/" + c.runp);
        }
    } else if (docType == 6) {
        const TBatchSettings &b = s.batch;
        ini.writeString(SecBatch, "Edit_batch_defdir", b.Edit_batch_defdir);
        ini.writeString(SecBatch, "edit_batch_output_file", b.edit_batch_output_file);
        ini.writeBool(SecBatch, "cb_redirect_output", b.cb_redirect_output);
        ini.writeInteger(SecBatch, "rg_batch_new_append", b.rg_batch_new_append);
        ini.writeInteger(SecBatch, "rg_output_in_new_window", b.rg_output_in_new_window);
        ini.writeBool(SecBatch, "cb_batch_insert_batch_source", b.cb_batch_insert_batch_source);
        ini.writeBool(SecBatch, "cb_batch_wait", b.cb_batch_wait);
        ini.writeInteger(SecBatch, "Spin_timeout", b.Spin_timeout);
    }
}

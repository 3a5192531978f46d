#!/usr/bin/env python3
# Measures the save path at a git revision of this checkout
# (usage: scripts/qa/save-paths.py [REV], default HEAD):
#  - lines of the whole save-path functions per window (every member function of
#    the window class whose name contains save/write/content/failure, or Tree saves),
#  - save sequences: owner functions composing >= 2 owner steps; window functions
#    calling an owner step directly,
#  - whether shell/child/document_file.* includes any window header.
import os, re, subprocess, sys
rev = sys.argv[1] if len(sys.argv) > 1 else 'HEAD'
repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
def show(path):
    try:
        return subprocess.check_output(['git', '-C', repo, 'show', f'{rev}:{path}'], stderr=subprocess.DEVNULL).decode()
    except subprocess.CalledProcessError:
        return ''
def functions(text):
    lines = text.split('\n')
    out = []
    i = 0
    head = re.compile(r'^(?:[\w:<>,\s\*&]+?\s)?[\*&]?(\w+(?:::\w+)+)\s*\(')
    while i < len(lines):
        m = head.match(lines[i])
        if m and not lines[i].startswith((' ', '\t', '#', '/')) and not lines[i].rstrip().endswith(';'):
            start = i
            j = i
            while j < len(lines) and lines[j] != '}':
                if lines[j].rstrip().endswith(';') and j == start:
                    break
                j += 1
            if j < len(lines) and lines[j] == '}':
                out.append((m.group(1), '\n'.join(lines[start:j + 1]), j - start + 1))
                i = j + 1
                continue
        i += 1
    return out
windows = {
    'code': ('editor/window/code_editor_window.cpp', 'CodeEditorWindow'),
    'XML': ('tools/xml/xml_editor_window.cpp', 'XmlEditorWindow'),
    'hex': ('tools/hex/hex_editor_window.cpp', 'HexEditorWindow'),
    'rich text': ('richtext/editor/rich_text_editor_window.cpp', 'RichTextEditorWindow'),
    'diagram': ('diagram/editor/diagram_editor_window.cpp', 'DiagramEditorWindow'),
    'acquisition': ('measurement/acquisition/acquisition_window.cpp', 'AcquisitionWindow'),
    'workbench': ('measurement/workbench/workbench_window.cpp', 'WorkbenchWindow'),
}
savePart = re.compile(r'save|write|content|failure|noteFile|ownFile', re.I)
notSave = re.compile(r'writeWindowState|writeDocumentKeys|saveStyleSets|writeViewState|saveSettings|Settings', re.I)
steps = ['checkDisk', 'mayWrite', 'refusalOf', 'tellFailure', 'tellSaveFailure', 'noteWritten', 'diskState']
stepCall = re.compile(r'(?:m_file|m_treeFile|file\(\))\s*(?:\.|->)\s*(' + '|'.join(steps) + r')\s*\(')
print(f'revision {rev}')
total = 0
windowSequences = []
for name, (path, cls) in windows.items():
    n = 0
    for fn, body, count in functions(show(path)):
        if not fn.startswith(cls + '::'):
            continue
        member = fn.split('::')[-1]
        if savePart.search(member) and not notSave.search(member):
            n += count
        if stepCall.search(body):
            windowSequences.append(f'{name}: {fn}')
    total += n
    print(f'  save-path lines, {name}: {n}')
# every other window or tool that calls the owner's steps
for path in subprocess.check_output(['git', '-C', repo, 'ls-tree', '-r', '--name-only', rev]).decode().split():
    if not path.endswith('.cpp') or path.startswith(('tests/', 'shell/child/')) or path in [p for p, _ in windows.values()]:
        continue
    text = show(path)
    if not stepCall.search(text):
        continue
    for fn, body, count in functions(text):
        if stepCall.search(body):
            windowSequences.append(f'{path}: {fn}')
ownerSequences = []
for path in ['shell/child/document_file.cpp', 'shell/child/ini_document_file.cpp']:
    for fn, body, count in functions(show(path)):
        used = {s for s in steps + ['writeText', 'writeFileAtomically', 'saveDocumentTextWithBackup'] if re.search(r'\b' + s + r'\s*\(', body)}
        # the steps themselves and save's private helpers are parts of a sequence
        if fn.split('::')[-1] in ('mayWrite', 'checkDisk', 'tellFailure', 'noteWritten', 'tellSaveFailure', 'writeText', 'refusalOf'):
            continue
        if used & set(steps):
            ownerSequences.append(f'{fn} ({", ".join(sorted(used))})')
print(f'  save sequences: owner {len(ownerSequences)} + windows {len(windowSequences)}')
for s in ownerSequences:
    print('    owner:', s)
for s in windowSequences:
    print('    window:', s)
owner = show('shell/child/document_file.h') + show('shell/child/document_file.cpp')
upward = [l for l in owner.split('\n') if l.startswith('#include "') and not re.match(r'#include "(platform|shell/child)/', l)]
print('  owner includes a window header:', 'yes ' + str(upward) if upward else 'no')
public = show('shell/child/document_file.h').split('private:')[0]
print('  owner public steps:', [s for s in steps if re.search(r'^\s+(?:static\s+)?[\w:<>]+\s+' + s + r'\(', public, re.M)])

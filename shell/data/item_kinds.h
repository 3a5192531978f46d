#pragma once
// Item kinds: the number that decides how a tree item or document opens.
// Kinds 0..63 have fixed names (shown in the item dialogs and matched by
// name); 90..93 are the address and shortcut kinds found from the target.
#include <QString>
#include <array>

using TItemKind = int;

constexpr TItemKind ikUrl = 90;              // an internet address
constexpr TItemKind ikShellLink = 91;        // a ".lnk" shortcut file
constexpr TItemKind ikInternetShortcut = 92; // a ".url" file
constexpr TItemKind ikMailAddress = 93;      // a mail address

// Main and companion kinds of the three project languages.
constexpr TItemKind ikJalMain = 3, ikJalSource = 4;
constexpr TItemKind ikMatLabMain = 61, ikMatLabSource = 52;
constexpr TItemKind ikPythonMain = 62, ikPythonSource = 27;

constexpr int ItemKindNameCount = 64;
extern const std::array<QString, ItemKindNameCount> ItemKindNames;

// The kind whose name equals `name` exactly (case-sensitive); 0 when none.
TItemKind KindFromName(const QString &name);
// Name of a kind 0..63; empty for any other number.
QString ItemKindName(TItemKind kind);
// Source kind to its main kind (4 to 3, 27 to 62, 52 to 61); others unchanged.
TItemKind MainKindOf(TItemKind kind);

// The kind a target (file, address, mail address, shortcut) opens with, and
// its alternative kind (the kind itself when the table gives none). Files are
// looked up in the file-association table by extension.
TItemKind KindOfTarget(const QString &target, TItemKind *alternativeKind = nullptr);

// Lower-case text starts with "mailto:".
bool IsMailtoLink(const QString &text);
// Starts with "http://", "https://" or "ftp://" (any case).
bool IsInternetUrl(const QString &text);
// IsInternetUrl or starts with "file:///".
bool IsUrl(const QString &text);

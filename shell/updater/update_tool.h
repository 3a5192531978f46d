#pragma once
// The workbench's side of updating: the update check of Global Settings
// (the version list fetched and the installed program written into it) and
// the start of the update tool when the program closes after an accepted
// update.
#include <QString>

class QWidget;

namespace zorvo {

class GlobalSettingsDialog;

// The version list the check leaves beside the settings file.
QString downloadedVersionListPath(); // settingsDir + "downloaded_zorvo_version.txt"

// The update tool's file: "quernmill" beside the running program.
QString updateToolPath();

// Fetches "zorvo_version.txt" from the download folder (settings file,
// section "updates", key "download folder"), writes the installed program
// into it and asks whether to update; true when the user says Yes.
bool checkForNewVersion(GlobalSettingsDialog &prefs);

// At the close: when an update was accepted now, or a due check accepts one,
// the update tool is started with the version list. False when it could not
// be started (the user has been told).
bool startUpdateToolIfAccepted(GlobalSettingsDialog *prefs, QWidget *parent);

// Starts the update tool with the version list; false (and a message) when
// that fails.
bool startUpdateTool(const QString &toolPath, QWidget *parent);

} // namespace zorvo

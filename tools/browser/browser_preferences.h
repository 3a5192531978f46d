#pragma once
// The web browser's tab colours (BrowserPreferences, no widgets), the
// preferences dialog that shows and edits them (one per program run), and
// the small "Browser, edit title" dialog of the favourites tree.
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "platform/bgr_color.h"

class QLineEdit;
class QPushButton;

namespace zorvo {

class IniFile;

// The colour panels by name. Names are the INI keys (section
// "webbrowser preferences"); lookups ignore case.
class BrowserPreferences
{
public:
    struct Panel {
        QString name;
        QString caption;
        bool stored = true;  // read from and written to the INI file
        BgrColor color = clBtnFace;
    };

    BrowserPreferences();

    static QString section() { return QStringLiteral("webbrowser preferences"); }

    // Stored panels take the INI value under their own name; missing keys
    // keep the current colour.
    void load(const IniFile &ini);
    void save(IniFile &ini) const;

    bool lookup(const QString &name, BgrColor &color) const;
    BgrColor color(const QString &name) const;  // clBtnFace when unknown
    bool setColor(const QString &name, BgrColor color);

    const std::vector<Panel> &panels() const { return m_panels; }

    BgrColor fileTabColor() const { return color(QStringLiteral("Panel_color_file")); }
    BgrColor httpsTabColor() const { return color(QStringLiteral("panel_color_https")); }
    BgrColor openAllLinksColor() const { return color(QStringLiteral("Panel_color_open_all_links")); }
    BgrColor parentTabColor() const { return color(QStringLiteral("panel_color_parent_tab")); }

private:
    Panel *find(const QString &name);
    const Panel *find(const QString &name) const;
    std::vector<Panel> m_panels;
};

// "form_webbrowser_preferences": one clickable panel per colour, OK and
// Cancel. A panel takes a chosen colour at once; Cancel does not undo it.
class BrowserPreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    // The one dialog of the program run, made on first use: it reads the
    // settings file then and writes its keys back when destroyed (with its
    // owner, at program end).
    static BrowserPreferencesDialog *instance();
    static bool instanceExists();
    // Where the first instance reads and writes, and who owns it.
    static void setup(const QString &settingsFile, QWidget *owner);
    // For tests: destroys the instance (writing its keys).
    static void destroyInstance();

    BrowserPreferencesDialog(const QString &settingsFile, QWidget *parent = nullptr);
    ~BrowserPreferencesDialog() override;

    BrowserPreferences &preferences() { return m_prefs; }
    QPushButton *panelButton(const QString &name) const;
    // The panel's click: the colour chooser, then the panel's colour.
    void choosePanelColor(const QString &name);

    // The colour chooser; the shared "Select Color" dialog unless replaced.
    static inline std::function<bool(QWidget *parent, BgrColor &color)> chooseColor;
    // Shows the dialog modally; exec() unless replaced (tests).
    static inline std::function<int(BrowserPreferencesDialog *)> run;
    int showModal();

signals:
    // The panels may have changed (a colour chosen, the dialog left).
    void colorsChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintPanel(const QString &name);
    void writeSettings();

    QString m_settingsFile;
    BrowserPreferences m_prefs;
};

// "Browser, edit title": a title and a URL; OK is focused at first.
class BrowserTitleDialog : public QDialog
{
    Q_OBJECT
public:
    // One dialog for the program run, made at first use; it keeps the texts
    // of its last use.
    static BrowserTitleDialog *instance();
    static void setOwner(QWidget *owner);

    explicit BrowserTitleDialog(QWidget *parent = nullptr);

    QLineEdit *titleEdit;
    QLineEdit *urlEdit;
    QPushButton *okButton;
    QPushButton *cancelButton;

    // Fills both edits, optionally focuses the title, shows the dialog
    // modally; true on OK.
    bool ask(const QString &title, const QString &url, bool focusTitle);
    // exec() unless replaced (tests).
    static inline std::function<int(BrowserTitleDialog *)> run;
};

} // namespace zorvo

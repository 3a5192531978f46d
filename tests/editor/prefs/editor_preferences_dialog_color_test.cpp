// The colour boxes of the editor preferences choose through the shared
// "Select Color" dialog, offering the box's default colour.
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/prefs/editor_preferences_dialog.h"
#include "shell/color/color_dialog.h"
#include "shell/color/color_picker.h"

using namespace zorvo;

// Opens the modal colour dialog for a preferences colour box and answers it from a timer, once by
// taking the default colour and once by cancelling.
TEST(EditorPrefsColors, ColourBoxesChooseThroughTheSharedDialog)
{
    EditorPreferencesDialog::resetDialogs();
    QWidget window;
    auto *box = new PrefsColorBox(QStringLiteral("Normal"), &window);
    box->setDefaultColor(clInfoBk);
    box->setColor(clYellow);
    window.show();

    QString caption;
    BgrColor offered = clNone;
    QPoint placed;
    // chooseColor() blocks until the dialog closes, so the timer is set beforehand and fires
    // inside the dialog's own event loop. The values are copied out there and checked after the
    // call returns.
    QTimer::singleShot(0, [&] {
        ColorDialog *d = ColorDialog::existing();
        if (!d || !d->isVisible()) {
            ADD_FAILURE() << "the dialog is not open";
            return;
        }
        caption = d->autoPanel()->text();
        offered = d->autoPanel()->color();
        placed = d->pos();
        QTest::mouseClick(d->autoPanel(), Qt::LeftButton);
    });
    BgrColor c = box->color();
    EXPECT_TRUE(EditorPreferencesDialog::dialogs().chooseColor(box, c));
    EXPECT_EQ(caption, "default");
    EXPECT_EQ(offered, clInfoBk);
    EXPECT_EQ(c, clInfoBk);
    // The dialog opens level with the lower edge of the box.
    EXPECT_EQ(placed.y(), box->mapToGlobal(QPoint(0, box->height())).y());

    // Cancelling must return false and leave the caller's colour as it was.
    QTimer::singleShot(0, [] {
        if (ColorDialog *d = ColorDialog::existing())
            d->reject();
    });
    c = clYellow;
    EXPECT_FALSE(EditorPreferencesDialog::dialogs().chooseColor(box, c));
    EXPECT_EQ(c, clYellow);
}

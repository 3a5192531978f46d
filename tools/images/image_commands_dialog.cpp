/*
 * Lets the user edit the outside image program, its three command templates and, where the caller
 * asks for it, the once-per-file choice. The widgets themselves hold the values: setSettings fills
 * them, the example buttons overwrite them through the same method, and settings() reads them
 * back. OK only accepts the dialog, so the caller fills it before showing it and takes settings()
 * after an accepted close. Nothing is checked here; an empty program or template is reported by
 * imageCommandProblem.
 */
#include "tools/images/image_commands_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorvo {

ImageCommandsDialog::ImageCommandsDialog(bool withSeparate, QWidget *parent)
    : QDialog(parent), m_withSeparate(withSeparate)
{
    setObjectName(QStringLiteral("imageCommandsDialog"));
    setWindowTitle(QStringLiteral("Image Manager Commands"));

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(360);
        return e;
    };
    programEdit = edit("edit_program_name");
    rotateLeftEdit = edit("edit_rotate_left");
    rotateRightEdit = edit("edit_rotate_right");
    flipEdit = edit("edit_flip");
    separateBox = new QCheckBox(QStringLiteral("Process Files Separate (JPEGtran)"), this);
    separateBox->setObjectName(QStringLiteral("cb_process_separate"));
    // The box is made in both cases and only hidden without `withSeparate`, so separateBox is not
    // null for code that reaches for it.
    separateBox->setVisible(withSeparate);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Program that performs the image manipulations"), this));
    layout->addWidget(programEdit);
    auto *heading = new QLabel(QStringLiteral("Commands  (%F = filenames)"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Rotate Left 90 degrees"), this), 0, 0);
    grid->addWidget(rotateLeftEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rotate Right 90 degrees"), this), 1, 0);
    grid->addWidget(rotateRightEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Flip Horizontal"), this), 2, 0);
    grid->addWidget(flipEdit, 2, 1);
    layout->addLayout(grid);
    layout->addWidget(separateBox);

    auto *examples = new QGroupBox(QStringLiteral("Examples"), this);
    auto *exampleRow = new QHBoxLayout(examples);
    imageMagickButton = new QPushButton(QStringLiteral("ImageMagick"), examples);
    jpegtranButton = new QPushButton(QStringLiteral("JPEGtran"), examples);
    exampleRow->addWidget(imageMagickButton);
    exampleRow->addWidget(jpegtranButton);
    exampleRow->addStretch(1);
    layout->addWidget(examples);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);

    // In a QDialog a focused push button takes over Enter unless auto-default is off. Without
    // this, Enter on an example button would overwrite the typed texts instead of pressing OK.
    for (QPushButton *b : {imageMagickButton, jpegtranButton})
        b->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(imageMagickButton, &QPushButton::clicked, this,
            [this] { setSettings(ImageCommandSettings::imageMagickExample()); });
    connect(jpegtranButton, &QPushButton::clicked, this, [this] {
        ImageCommandSettings example = ImageCommandSettings::jpegtranExample();
        if (!m_withSeparate)
            example.separate = separateBox->isChecked();
        setSettings(example);
    });
}

// Replaces all four texts, so anything typed before an example button is pressed is lost.
void ImageCommandsDialog::setSettings(const ImageCommandSettings &settings)
{
    programEdit->setText(settings.program);
    rotateLeftEdit->setText(settings.rotateLeft);
    rotateRightEdit->setText(settings.rotateRight);
    flipEdit->setText(settings.flip);
    // With the box in use, the JPEGtran example ticks it (separate = true) and the ImageMagick
    // example clears it again (false).
    if (m_withSeparate)
        separateBox->setChecked(settings.separate);
}

ImageCommandSettings ImageCommandsDialog::settings() const
{
    ImageCommandSettings s;
    s.program = programEdit->text();
    s.rotateLeft = rotateLeftEdit->text();
    s.rotateRight = rotateRightEdit->text();
    s.flip = flipEdit->text();
    // Without the box the answer is false, whatever state the hidden check box is in. The texts
    // above go out untrimmed, blanks included.
    s.separate = m_withSeparate && separateBox->isChecked();
    return s;
}

} // namespace zorvo

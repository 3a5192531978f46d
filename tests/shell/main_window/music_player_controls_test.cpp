// The music player on the main window: the tool bar's buttons and volume
// bar, the player's end of song (81), the tree's "Start MP3 PlayList here"
// (82), audio items opened from the tree, and the session keys, with a fake
// player in place of the sound back end.
#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include "platform/ini_file.h"
#include "shell/audio/audio_player.h"
#include "shell/main_window/music_player_controls.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

class ControlsFakePlayer : public AudioPlayer
{
public:
    using AudioPlayer::AudioPlayer;
    QStringList calls;
    quint32 volume = 16384u * 65537u;
    bool audioPlay() override
    {
        calls << QStringLiteral("play ") + QFileInfo(songFileName).completeBaseName();
        return true;
    }
    bool audioPause() override
    {
        calls << QStringLiteral("pause");
        return true;
    }
    bool getWaveVolume(quint16 &left, quint16 &right) const override
    {
        left = quint16(volume & 0xFFFF);
        right = quint16(volume >> 16);
        return true;
    }
    bool setWaveVolume(quint32 value) override
    {
        volume = value;
        return true;
    }
};

class MusicWiringTest : public WorkbenchTest
{
protected:
    ControlsFakePlayer *fake = nullptr;
    int choice = -1;

    void install(Workbench &wb)
    {
        fake = nullptr;
        MusicPlayerControls::of(wb.w.get())->install(wb.docTree, [this](int c, QObject *parent) {
            choice = c;
            fake = new ControlsFakePlayer(parent);
            return fake;
        });
    }
    static QAction *treeAction(Workbench &wb, const QString &text)
    {
        for (QAction *a : wb.docTree->popupMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(MusicWiringTest, ToolBarTreeAndOpenedItemsDriveThePlayer)
{
    {
        IniFile ini(iniPath());
        ini.writeInteger(QStringLiteral("Audio Settings"), QStringLiteral("default audio player"), 1);
        ini.writeInteger(QStringLiteral("Audio Settings"), QStringLiteral("music_position"), 1234);
        ASSERT_TRUE(ini.updateFile());
    }
    Workbench wb(iniPath());
    install(wb);
    wb.restore();
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(choice, 1);
    MainWindow *w = wb.w.get();
    EXPECT_EQ(w->volumeSlider->value(), 25); // from the player's volume
    EXPECT_TRUE(fake->calls.isEmpty());

    // No audio item in the tree yet.
    DialogService::clearMessages();
    QTest::mouseClick(w->playButton, Qt::LeftButton);
    EXPECT_EQ(DialogService::messages(), QStringList{QStringLiteral("Document List contains no audio files")});
    EXPECT_FALSE(w->playButton->isChecked());

    TreeNode *a = wb.addNode(makeFile(QStringLiteral("a.mp3")), ItemKind::DefaultAudio);
    wb.addNode(makeFile(QStringLiteral("b.mp3")), ItemKind::DefaultAudio);
    QTest::mouseClick(w->playButton, Qt::LeftButton);
    EXPECT_TRUE(w->playButton->isChecked());
    EXPECT_EQ(w->playButton->toolTip(), QStringLiteral("current=a"));
    EXPECT_EQ(w->playNextButton->toolTip(), QStringLiteral("next=b"));

    // The player's end of song arrives as a command and the next song plays.
    fake->audioFinished();
    QCoreApplication::processEvents();
    QTest::mouseClick(w->playNextButton, Qt::LeftButton);
    EXPECT_EQ(fake->calls, (QStringList{"play a", "play b", "play a"}));

    w->volumeSlider->setValue(50);
    EXPECT_EQ(fake->volume, 32768u * 65537u);

    // "Start MP3 PlayList here" on the second song.
    fake->calls.clear();
    wb.docTree->tree()->selectNode(wb.docTree->treeData().nodeAt(wb.docTree->treeData().absoluteIndex(a) + 1));
    emit wb.docTree->popupMenu()->aboutToShow();
    QAction *start = treeAction(wb, QStringLiteral("Start MP3 PlayList here"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    start->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->calls, QStringList{"play b"});

    // Audio items opened by their kind: a missing one is named, a present one
    // plays as the selected song without a window.
    DialogService::clearMessages();
    const QString missing = path(QStringLiteral("gone.ogg"));
    EXPECT_EQ(wb.opener()->openDocument(missing, ItemKind::MediaPlayer, 0, false), nullptr);
    EXPECT_EQ(DialogService::messages(), QStringList{QStringLiteral("File not found:\r\n") + missing});
    const QString bell = makeFile(QStringLiteral("bell.wav"), "RIFF");
    for (ItemKind kind : {ItemKind::DefaultAudio, ItemKind::QuickTime, ItemKind::Sonivex}) {
        fake->calls.clear();
        EXPECT_EQ(wb.opener()->openDocument(bell, kind, 0, false), nullptr);
        EXPECT_EQ(fake->calls, QStringList{"play bell"}) << int(kind);
        EXPECT_EQ(w->playButton->toolTip(), QStringLiteral("selected=bell"));
        EXPECT_TRUE(w->playButton->isChecked());
    }
    EXPECT_EQ(wb.tabCount(), 0);

    // Closing while the list plays: the song and "playing" are kept,
    // "music_position" is written back as it was read.
    wb.close();
    IniFile ini(iniPath());
    EXPECT_TRUE(ini.readBool(QStringLiteral("Audio Settings"), QStringLiteral("music_was_playing"), false));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Audio Settings"), QStringLiteral("music_index"), -1),
              wb.docTree->treeData().absoluteIndex(a) + 1);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Audio Settings"), QStringLiteral("music_position"), 0), 1234);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Audio Settings"), QStringLiteral("default audio player"), 0), 1);
}

TEST_F(MusicWiringTest, NextStartResumesTheSongThatWasPlaying)
{
    {
        Workbench wb(iniPath());
        install(wb);
        wb.restore();
        EXPECT_EQ(choice, 0); // the media player by default
        wb.addNode(makeFile(QStringLiteral("a.mp3")), ItemKind::DefaultAudio);
        wb.addNode(makeFile(QStringLiteral("b.mp3")), ItemKind::DefaultAudio);
        wb.w->playNextButton->click();
        wb.w->playNextButton->click();
        EXPECT_EQ(fake->calls, (QStringList{"play a", "play b"}));
        wb.close();
    }
    Workbench wb(iniPath());
    install(wb);
    wb.restore();
    EXPECT_TRUE(wb.w->playButton->isChecked());
    EXPECT_EQ(fake->calls, QStringList{"play b"});

    // Stopped before the close: the next start stays quiet.
    QTest::mouseClick(wb.w->playButton, Qt::LeftButton);
    wb.close();
    Workbench again(iniPath());
    install(again);
    again.restore();
    EXPECT_FALSE(again.w->playButton->isChecked());
    EXPECT_TRUE(fake->calls.isEmpty());
}

} // namespace

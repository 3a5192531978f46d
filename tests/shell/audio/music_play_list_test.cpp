// The music play list with a fake player over a real tree of files: which
// song plays after which event, the hints, the messages, the button, the
// volume arithmetic; and the movie control's display box and error texts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/audio/audio_player.h"
#include "shell/audio/movie_geometry.h"
#include "shell/audio/music_play_list.h"
#include "shell/tree/document_tree_logic.h"
#include "shell/tree/tree_model.h"
#include "tests/common/test_support.h"

using namespace zorvo;

namespace {

// Records what the play list asks of it; a test makes the song fail.
class PlayListFakePlayer : public AudioPlayer
{
public:
    // The tests compare this log whole, so an extra, missing or reordered player call fails them
    // as surely as a wrong song.
    QStringList calls;
    bool audioPlay() override
    {
        // Clears the failure left by an earlier song; otherwise a good song after a damaged one
        // would end as a failed one too.
        clearFailure();
        // songName cuts the folder and the extension, so a file b.MP3 in the temporary folder is
        // logged as "play b", whatever that folder is called.
        calls << QStringLiteral("play ") + MusicPlayList::songName(songFileName);
        return true;
    }
    bool audioPause() override
    {
        calls << QStringLiteral("pause");
        return true;
    }
    // Both calls only store a reason; the play list acts on it when audioFinished arrives. The
    // first blames the current song, so the list may try another. The second says that no song can
    // play, so the list stops at once.
    void fail(const QString &text) { songFailedWith(text); }
    void failEverySong(const QString &text) { playingFailedWith(text); }
};

class MusicPlayListTest : public ::testing::Test
{
protected:
    // A real folder is needed because the search for songs passes over tree items whose file does
    // not exist.
    QTemporaryDir dir;
    TreeData tree;
    PlayListFakePlayer player;
    QStringList messages;
    QString playHint, nextHint;
    // The button's state, written from two sides: clickPlay toggles it as the user would, and the
    // showPlayDown hook sets it when the list presses or releases the button.
    bool buttonDown = false;
    // Declared last so that it is destroyed first: its hooks capture this fixture and it is given
    // a plain pointer to player, all of which must still exist while the list goes away.
    std::unique_ptr<MusicPlayList> list;

    void SetUp() override
    {
        // addItem hangs its nodes under tree.root(), so the root has to exist before a test adds a
        // song.
        tree.addChild(nullptr, QStringLiteral("root"));
        MusicPlayList::Hooks h;
        // This is the program's own search, not a fake, so these tests also cover which items
        // count as audio and how the search wraps. Index and target are passed by reference and
        // carry the result back.
        h.nextAudioItem = [this](int &index, QString &target) { return doctree::nextAudioItem(tree, index, target); };
        // An index without a node yields an empty target instead of a null dereference.
        h.targetAt = [this](int index) {
            const TreeItemRecord *r = tree.nodeDataByIndex(index);
            return r ? r->TG : QString();
        };
        h.showPlayDown = [this](bool down) { buttonDown = down; };
        h.setPlayHint = [this](const QString &s) { playHint = s; };
        h.setNextHint = [this](const QString &s) { nextHint = s; };
        h.showMessage = [this](const QString &s) { messages << s; };
        list = std::make_unique<MusicPlayList>(std::move(h));
        list->setPlayer(&player);
    }

    // A node whose target is `name` in the folder (the file made when `make`).
    int addItem(const QString &name, bool make = true)
    {
        // The target is the full path, while the node's caption is just the name. The returned
        // absolute index counts through the whole tree and is what musicIndex is compared with.
        TreeNode *n = tree.addChild(tree.root(), name);
        tree.NodeData(n).TG = dir.filePath(name);
        if (make)
            testsupport::writeAll(dir.filePath(name), "ID3");
        return tree.absoluteIndex(n);
    }
    // The user presses the play button (it toggles, then its handler runs).
    void clickPlay()
    {
        buttonDown = !buttonDown;
        list->playClicked(buttonDown);
    }
    // A good end and a failed one arrive through the same call; they differ only in the failure
    // stored in the player beforehand.
    void finishSong() { list->audioFinished(); }
    void failSong()
    {
        // The reason must be stored before audioFinished, which has no argument to carry it.
        player.fail(QStringLiteral("Cannot play this file"));
        list->audioFinished();
    }
};

// Neither item qualifies: one is no audio file, the other has no file on disk. clickPlay leaves
// buttonDown true before the handler runs, so finding it false proves that the list released the
// button itself.
TEST_F(MusicPlayListTest, EmptyTreeGivesTheMessageAndReleasesTheButton)
{
    addItem(QStringLiteral("notes.txt"));
    addItem(QStringLiteral("gone.mp3"), false);
    clickPlay();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Document List contains no audio files")});
    EXPECT_FALSE(buttonDown);
    EXPECT_FALSE(list->playDown());
    EXPECT_FALSE(list->musicWasPlaying);
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(MusicPlayListTest, PlayListPlaysTheMp3ItemsInTreeOrderAndWraps)
{
    const int a = addItem(QStringLiteral("a.mp3"));
    addItem(QStringLiteral("readme.txt"));
    // The upper-case extension checks that the search ignores case.
    const int b = addItem(QStringLiteral("b.MP3"));
    // Has no file, so the song after b must be c, both in the hint and in the playing order.
    addItem(QStringLiteral("lost.mp3"), false);
    const int c = addItem(QStringLiteral("c.mp3"));
    const int d = addItem(QStringLiteral("d.mp3"));

    clickPlay();
    EXPECT_TRUE(list->musicWasPlaying);
    EXPECT_EQ(list->musicIndex, a);
    EXPECT_EQ(playHint, QStringLiteral("current=a"));
    EXPECT_EQ(nextHint, QStringLiteral("next=b"));

    struct Step {
        int index;
        const char *current, *next;
    };
    // Each step ends one song and expects the next to be playing already, with the hint looking
    // one song further. After d the hint names a, and the fourth step really wraps to it.
    for (const Step &s : {Step{b, "b", "c"}, Step{c, "c", "d"}, Step{d, "d", "a"}, Step{a, "a", "b"}}) {
        SCOPED_TRACE(s.current);
        finishSong();
        EXPECT_EQ(list->musicIndex, s.index);
        EXPECT_EQ(playHint, QStringLiteral("current=") + QLatin1String(s.current));
        EXPECT_EQ(nextHint, QStringLiteral("next=") + QLatin1String(s.next));
        EXPECT_TRUE(buttonDown);
    }
    EXPECT_EQ(player.calls, (QStringList{"play a", "play b", "play c", "play d", "play a"}));
    EXPECT_TRUE(messages.isEmpty());
}

// The third click calls audioPlay again for the same song, hence "play a" twice in the log. Next
// then goes straight to b, without a pause between the two songs.
TEST_F(MusicPlayListTest, PauseKeepsTheSongAndNextSkips)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    clickPlay();
    clickPlay(); // up: pauses, the list no longer plays
    EXPECT_FALSE(list->musicWasPlaying);
    clickPlay(); // down again: the same song goes on
    list->nextClicked();
    EXPECT_EQ(player.calls, (QStringList{"play a", "pause", "play a", "play b"}));
    EXPECT_EQ(list->musicIndex, b);
    EXPECT_TRUE(buttonDown);
}

TEST_F(MusicPlayListTest, SelectedSongPlaysOnceAndReleasesTheButtonAtItsEnd)
{
    addItem(QStringLiteral("a.mp3"));
    const QString wav = dir.filePath(QStringLiteral("bell.wav"));
    testsupport::writeAll(wav, "RIFF");
    // The file is not in the tree and no list was playing, so there is nothing to return to: the
    // end of the song releases the button, and a.mp3 is left alone although it is a valid song.
    list->playSelected(wav);
    EXPECT_TRUE(list->singleSongMode);
    EXPECT_TRUE(buttonDown);
    EXPECT_EQ(playHint, QStringLiteral("selected=bell"));
    EXPECT_TRUE(messages.isEmpty()); // no play list had to be asked
    finishSong();
    EXPECT_FALSE(buttonDown);
    EXPECT_FALSE(list->singleSongMode);
    EXPECT_EQ(player.calls, QStringList{"play bell"});
}

// The selected song takes the place of the rest of a. At its end the list goes on from the place
// it had kept, so b follows and a is not played again.
TEST_F(MusicPlayListTest, SelectedSongDuringThePlayListReturnsToTheList)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    const QString wav = dir.filePath(QStringLiteral("bell.wav"));
    testsupport::writeAll(wav, "RIFF");
    clickPlay();
    list->playSelected(wav);
    finishSong();
    EXPECT_EQ(player.calls, (QStringList{"play a", "play bell", "play b"}));
    EXPECT_EQ(list->musicIndex, b);
    EXPECT_EQ(playHint, QStringLiteral("current=b"));
}

TEST_F(MusicPlayListTest, TreeItemStartsThePlayListThere)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    const int c = addItem(QStringLiteral("c.mp3"));
    // Unlike playSelected, this starts the list itself at the given index: the end of b leads on
    // to c, and a is not played first.
    list->playTreeItem(b);
    EXPECT_TRUE(buttonDown);
    EXPECT_TRUE(list->musicWasPlaying);
    finishSong();
    EXPECT_EQ(list->musicIndex, c);
    EXPECT_EQ(player.calls, (QStringList{"play b", "play c"}));
}

TEST_F(MusicPlayListTest, DamagedSongIsSkippedAndTheListGoesOn)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    const int c = addItem(QStringLiteral("c.mp3"));
    clickPlay();
    finishSong();
    EXPECT_EQ(list->musicIndex, b);
    // One damaged song is passed over silently; a message comes only when a whole pass has failed.
    failSong();
    EXPECT_EQ(list->musicIndex, c);
    EXPECT_TRUE(buttonDown);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MusicPlayListTest, ListOfOnlyDamagedSongsStopsAfterOnePass)
{
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        addItem(QString::fromLatin1(name));
    clickPlay();
    // Three failures should end the pass: a leads to b, b to c, and c stops the list with a pause.
    // The limit of 10 keeps the test from hanging if the list never gives up.
    for (int i = 0; i < 10 && buttonDown; ++i)
        failSong();
    EXPECT_FALSE(buttonDown);
    EXPECT_FALSE(list->musicWasPlaying);
    EXPECT_EQ(player.calls, (QStringList{"play a", "play b", "play c", "pause"}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("None of the audio files"))) << messages.first().toStdString();

    // A good song after a failed one starts the count again.
    messages.clear();
    player.calls.clear();
    // Three songs fail in this run as well, but the good one in between resets the count: it goes
    // 1, 0, 1, 2 and stays below the three that would stop the list.
    clickPlay();
    failSong();
    finishSong();
    failSong();
    failSong();
    EXPECT_TRUE(buttonDown);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MusicPlayListTest, NoSoundOutputStopsTheListAtOnceWithOneMessage)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    addItem(QStringLiteral("c.mp3"));
    const QString wav = dir.filePath(QStringLiteral("bell.wav"));
    testsupport::writeAll(wav, "RIFF");
    const QString expected = QStringLiteral("Nothing can be played.\r\n") + AudioPlayer::noOutputText();
    struct Case {
        const char *name;
        std::function<void()> start;
        QStringList messages;
    };
    // The cases share one list and run in turn, so each must leave it stopped for the next. In the
    // last one the selected song fails while a list was playing; the message names that song, and
    // the list is not resumed.
    const Case cases[] = {
        {"play button", [this] { clickPlay(); }, {expected}},
        {"tree item", [&] { list->playTreeItem(b); }, {expected}},
        {"selected song", [&] { list->playSelected(wav); },
         {AudioPlayer::noOutputText() + QStringLiteral(":\r\n") + wav}},
        {"selected song while the list plays",
         [&] {
             clickPlay();
             list->playSelected(wav);
         },
         {AudioPlayer::noOutputText() + QStringLiteral(":\r\n") + wav}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        player.calls.clear();
        c.start();
        // Counted after the start, so the calls made by starting do not matter; the last case, for
        // instance, logs one song of the list and then bell. From here on even a pause would fail
        // the comparison.
        const qsizetype played = player.calls.size();
        // Every song fails for the same reason; the list tries no other.
        for (int i = 0; i < 5 && buttonDown; ++i) {
            // The reason has to be set anew for each attempt, because audioPlay clears it.
            player.failEverySong(AudioPlayer::noOutputText());
            finishSong();
        }
        EXPECT_FALSE(buttonDown);
        EXPECT_FALSE(list->playDown());
        EXPECT_FALSE(list->musicWasPlaying);
        EXPECT_EQ(player.calls.size(), played) << player.calls.join(", ").toStdString();
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(MusicPlayListTest, SongsThatVanishWhilePlayingStopTheListWithTheMessage)
{
    addItem(QStringLiteral("a.mp3"));
    addItem(QStringLiteral("b.mp3"));
    clickPlay();
    // The files go while a is still playing, after the list had found both. The search at the end
    // of the song must look at the disk again and not rely on what it saw before.
    QFile::remove(dir.filePath(QStringLiteral("a.mp3")));
    QFile::remove(dir.filePath(QStringLiteral("b.mp3")));
    finishSong();
    EXPECT_FALSE(buttonDown);
    EXPECT_FALSE(list->musicWasPlaying);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Document List contains no audio files")});
}

// A song the user chose is not skipped silently as in a list: its own error text is shown,
// followed by the path.
TEST_F(MusicPlayListTest, FailedSelectedSongIsReported)
{
    const QString wav = dir.filePath(QStringLiteral("bell.wav"));
    testsupport::writeAll(wav, "RIFF");
    list->playSelected(wav);
    failSong();
    EXPECT_FALSE(buttonDown);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Cannot play this file:\r\n") + wav);
}

TEST_F(MusicPlayListTest, RestoreResumesThePlayingListAtTheSavedSong)
{
    addItem(QStringLiteral("a.mp3"));
    const int b = addItem(QStringLiteral("b.mp3"));
    // Without the playing flag only the place is restored and the player is not touched.
    list->restore(b, false);
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(list->musicIndex, b);
    list->restore(b, true);
    EXPECT_EQ(player.calls, QStringList{"play b"});
    EXPECT_TRUE(buttonDown);
    // An index beyond the tree takes the first song after it.
    player.songFileName.clear();
    player.calls.clear();
    // The tree has just three nodes, so the search from 99 finds nothing ahead and wraps round to
    // a.
    list->restore(99, true);
    EXPECT_EQ(player.calls, QStringList{"play a"});
}

TEST(MusicVolume, BarPositionsAndChannelVolumes)
{
    struct Case {
        int bar;
        quint32 value;
    };
    // Multiplying by 65537 puts the same 16-bit volume into both halves of the value. Bar 50 is
    // 32767.5 of 65535, rounded to 32768; bar 1 is 655.35, rounded to 655. The way back must round
    // as well, since 655 is 0.9995 percent and has to give 1.
    for (const Case &c : {Case{50, 32768u * 65537u}, Case{0, 0}, Case{100, 0xFFFFFFFFu}, Case{1, 655u * 65537u}}) {
        EXPECT_EQ(MusicPlayList::waveVolumeOfBar(c.bar), c.value) << c.bar;
        const quint16 channel = quint16(c.value & 0xFFFF);
        EXPECT_EQ(MusicPlayList::barOfWaveVolume(channel, channel), c.bar);
    }
    // The bar shows the mean of the two channels, so one full and one silent channel give the
    // middle.
    EXPECT_EQ(MusicPlayList::barOfWaveVolume(65535, 0), 50);
}

TEST(MovieGeometry, DisplayBoxKeepsTheAspectRatioBetweenEqualBars)
{
    struct Case {
        QSize client, natural;
        bool keepScale, picture;
        QRect box;
        int offset;
    };
    // In the wide case a height of 200 allows a width of 200 * 320 / 240 = 266.67, taken as 266,
    // which leaves 134 or 67 on each side. In the tall case the height is 200 * 240 / 320 = 150,
    // which leaves 125 above and below. The offset is positive for side bars and negative for bars
    // at top and bottom. A sound-only file has no ratio to keep and gets the whole client area.
    const Case cases[] = {
        {{400, 200}, {320, 240}, true, true, QRect(67, 0, 266, 200), 67},   // wide: bars left and right
        {{200, 400}, {320, 240}, true, true, QRect(0, 125, 200, 150), -125}, // tall: bars top and bottom
        {{400, 300}, {320, 240}, true, true, QRect(0, 0, 400, 300), 0},     // same shape: no bars
        {{400, 200}, {0, 0}, true, false, QRect(0, 0, 400, 200), 0},         // sound only
        {{400, 200}, {320, 240}, false, true, QRect(0, 0, 400, 200), 0},     // scale not kept
    };
    for (const Case &c : cases) {
        const MovieDisplayBox d = movieDisplayBox(c.client, c.natural, c.keepScale, c.picture);
        EXPECT_EQ(d.box, c.box) << c.client.width() << "x" << c.client.height();
        EXPECT_EQ(d.barOffset, c.offset);
        // QRect::right() is the last column inside the box, hence the extra 1: 400 - 332 - 1 = 67.
        if (c.offset > 0) {
            EXPECT_EQ(c.client.width() - d.box.right() - 1, c.offset); // the right bar as wide as the left
        }
        if (c.offset < 0) {
            EXPECT_EQ(c.client.height() - d.box.bottom() - 1, -c.offset);
        }
    }
}

TEST(MovieGeometry, ErrorTexts)
{
    struct Case {
        int code;
        QString text;
    };
    // Zero means no error and gives no text. The codes just outside the known range, -1999 and
    // -2050, guard against a lookup that is off by one at either end.
    const Case cases[] = {
        {0, QString()},
        {-2000, QStringLiteral("Cannot use this data reference")},
        {-2017, QStringLiteral("The track\u2019s edit list is corrupted")},
        {-2022, QStringLiteral("Error trying to create a single-fork file. This occurs when the file already exists.")},
        {-2048, QStringLiteral("Toolbox cannot find a movie in the movie file")},
        {-2049, QStringLiteral("Invalid data reference")},
        {-1999, QStringLiteral("Unknown error")},
        {-2050, QStringLiteral("Unknown error")},
        {5, QStringLiteral("Unknown error")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(movieErrorText(c.code), c.text) << c.code;
}

} // namespace

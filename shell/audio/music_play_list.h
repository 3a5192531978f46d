#pragma once
// The main window's music: the document tree's ".mp3" items are the play
// list, the play button starts and pauses, the "next" button skips, the end
// of a song moves on, and an audio item opened from the tree plays as one
// selected song. No widgets here: the tool bar's buttons reach this class
// through MusicPlayerControls, and tests drive it with a fake player.
//
// A song that cannot be played (damaged or vanished file) counts as finished
// and the next one plays; when every song of one pass around the list fails,
// the list stops with a message instead of trying for ever. When no song
// can play at all (no sound output), the list stops at the first one with
// one message.
#include <QString>
#include <QtGlobal>
#include <functional>

namespace zorvo {

class AudioPlayer;

class MusicPlayList
{
public:
    struct Hooks {
        // The document tree's search for the next existing ".mp3" item
        // after `index` (wrapping once); sets index and target.
        std::function<bool(int &index, QString &target)> nextAudioItem;
        // The target of the node with that absolute index ("" when none).
        std::function<QString(int index)> targetAt;
        // Shows the play button down or up (without running its handler).
        std::function<void(bool down)> showPlayDown;
        std::function<void(const QString &hint)> setPlayHint;
        std::function<void(const QString &hint)> setNextHint;
        std::function<void(const QString &text)> showMessage;
    };

    explicit MusicPlayList(Hooks hooks);

    void setPlayer(AudioPlayer *player) { m_player = player; }
    AudioPlayer *player() const { return m_player; }

    // Absolute document-tree index of the current play-list song (-1: none).
    int musicIndex = -1;
    // The play list is playing (kept in "music_was_playing").
    bool musicWasPlaying = false;
    // A song was chosen directly; the play-list bookkeeping is skipped.
    bool singleSongMode = false;

    bool playDown() const { return m_playDown; }

    // The play button was clicked; `down` is its new state.
    void playClicked(bool down);
    // The "next" button: the next song of the play list.
    void nextClicked();
    // ccAudioFinished: the player's song ended (or could not be played).
    void audioFinished();
    // ccPlayTreeItem: play the node with that absolute index.
    void playTreeItem(int index);
    // An audio item opened from the tree: `file` (which exists) plays as one
    // selected song.
    void playSelected(const QString &file);
    // Start-up: the saved song index and whether the list was playing; a
    // playing list starts again at that song.
    void restore(int index, bool wasPlaying);

    // The volume bar (0..100) as the player's 32-bit volume (both channels).
    static quint32 waveVolumeOfBar(int position);
    // The bar position for a player's channel volumes.
    static int barOfWaveVolume(quint16 left, quint16 right);
    // The file name without folder and extension, as the hints show it.
    static QString songName(const QString &file);

private:
    void pressPlay();
    void releasePlay();
    // The play button's handler; `afterFinish` when the end of a song (or a
    // failed one) led here.
    void runPlayHandler(bool afterFinish);
    void message(const QString &text) const;

    Hooks m_hooks;
    AudioPlayer *m_player = nullptr;
    bool m_playDown = false;
    // The play-list index of the first failed song of a row of failures
    // (-1: the last song played).
    int m_failedFrom = -1;
};

} // namespace zorvo

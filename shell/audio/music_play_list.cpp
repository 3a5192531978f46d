#include "shell/audio/music_play_list.h"

#include "platform/delphi_math.h"
#include "shell/audio/audio_player.h"
#include "shell/data/app_paths.h"

namespace zorvo {

namespace {

// Whether going forward from `from` to `to` around the list (wrapping at the
// end; from == to is a whole round) passes `mark`.
bool passes(int from, int to, int mark)
{
    if (from < to)
        return mark > from && mark <= to;
    return mark > from || mark <= to;
}

} // namespace

MusicPlayList::MusicPlayList(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

QString MusicPlayList::songName(const QString &file)
{
    return replaceSuffix(fileNamePart(file), QString());
}

quint32 MusicPlayList::waveVolumeOfBar(int position)
{
    const quint32 channel = quint32(delphi::Round(qBound(0, position, 100) / 100.0 * 65535.0));
    return channel * 65537u;
}

int MusicPlayList::barOfWaveVolume(quint16 left, quint16 right)
{
    return int(delphi::Round((double(left) + double(right)) * 50.0 / 65535.0));
}

void MusicPlayList::message(const QString &text) const
{
    if (m_hooks.showMessage)
        m_hooks.showMessage(text);
}

void MusicPlayList::pressPlay()
{
    m_playDown = true;
    if (m_hooks.showPlayDown)
        m_hooks.showPlayDown(true);
}

void MusicPlayList::releasePlay()
{
    m_playDown = false;
    if (m_hooks.showPlayDown)
        m_hooks.showPlayDown(false);
}

void MusicPlayList::runPlayHandler(bool afterFinish)
{
    if (!m_player)
        return;
    if (m_player->songFileName.isEmpty()) {
        int index = musicIndex;
        QString target;
        const bool found = m_hooks.nextAudioItem && m_hooks.nextAudioItem(index, target);
        if (!found) {
            // Also when the list's files vanished while it played: the
            // button is up, so the list no longer counts as playing.
            releasePlay();
            if (!singleSongMode)
                musicWasPlaying = false;
            message(QStringLiteral("Document List contains no audio files"));
            return;
        }
        if (afterFinish && m_failedFrom >= 0 && passes(musicIndex, index, m_failedFrom)) {
            // One whole round and not one song could be played.
            m_failedFrom = -1;
            releasePlay();
            musicWasPlaying = false;
            m_player->audioPause();
            QString text = QStringLiteral("None of the audio files in the Document List could be played.");
            if (!m_player->failureText().isEmpty())
                text += QStringLiteral("\r\n") + m_player->failureText();
            message(text);
            return;
        }
        musicIndex = index;
        m_player->songFileName = target;
    }
    if (!singleSongMode && m_hooks.setPlayHint)
        m_hooks.setPlayHint(QStringLiteral("current=") + songName(m_player->songFileName));
    int after = musicIndex;
    QString nextTarget;
    if (m_hooks.nextAudioItem)
        m_hooks.nextAudioItem(after, nextTarget);
    if (m_hooks.setNextHint)
        m_hooks.setNextHint(QStringLiteral("next=") + songName(nextTarget));
    if (m_playDown) {
        if (!singleSongMode)
            musicWasPlaying = true;
        m_player->audioPlay();
    } else {
        if (!singleSongMode)
            musicWasPlaying = false;
        m_player->audioPause();
    }
}

void MusicPlayList::playClicked(bool down)
{
    m_playDown = down;
    m_failedFrom = -1;
    runPlayHandler(false);
}

void MusicPlayList::nextClicked()
{
    if (!m_player)
        return;
    m_failedFrom = -1;
    m_player->songFileName.clear();
    pressPlay();
    runPlayHandler(false);
}

void MusicPlayList::audioFinished()
{
    if (!m_player)
        return;
    const bool failed = m_player->songFailed();
    const bool wasSingle = singleSongMode;
    // Cleared first, so that the next play-list song gets its "current=" hint.
    singleSongMode = false;
    if (failed && wasSingle) {
        // A song the user chose himself: he hears of it.
        QString text = m_player->failureText();
        message((text.isEmpty() ? QStringLiteral("Cannot play this file") : text) + QStringLiteral(":\r\n")
                + m_player->songFileName);
    }
    if (!musicWasPlaying) {
        releasePlay();
        return;
    }
    if (failed && m_player->nothingCanPlay()) {
        // Trying the other songs would only go round the list unheard.
        m_failedFrom = -1;
        releasePlay();
        musicWasPlaying = false;
        if (!wasSingle)
            message(QStringLiteral("Nothing can be played.\r\n") + m_player->failureText());
        return;
    }
    if (!failed)
        m_failedFrom = -1;
    else if (!wasSingle && m_failedFrom < 0)
        m_failedFrom = musicIndex;
    m_player->songFileName.clear();
    pressPlay();
    runPlayHandler(true);
}

void MusicPlayList::playTreeItem(int index)
{
    if (!m_player)
        return;
    m_failedFrom = -1;
    musicIndex = index;
    m_player->songFileName = m_hooks.targetAt ? m_hooks.targetAt(index) : QString();
    singleSongMode = false;
    pressPlay();
    runPlayHandler(false);
}

void MusicPlayList::playSelected(const QString &file)
{
    if (!m_player)
        return;
    m_failedFrom = -1;
    // A button that is up pauses whatever the player holds; with no song
    // yet there is nothing to pause (and no play list needs to be asked).
    if (!m_playDown && !m_player->songFileName.isEmpty())
        runPlayHandler(false);
    singleSongMode = true;
    m_player->songFileName = file;
    pressPlay();
    if (m_hooks.setPlayHint)
        m_hooks.setPlayHint(QStringLiteral("selected=") + songName(file));
    m_player->audioPlay();
}

void MusicPlayList::restore(int index, bool wasPlaying)
{
    musicIndex = index;
    musicWasPlaying = wasPlaying;
    singleSongMode = false;
    if (!wasPlaying || !m_player)
        return;
    pressPlay();
    m_player->songFileName = m_hooks.targetAt ? m_hooks.targetAt(index) : QString();
    runPlayHandler(false);
}

} // namespace zorvo

// The music play list driven by outside input: the document tree's items
// (read from the user's tree file), the saved song index of the settings
// file, and any order of button clicks, song ends, failed songs and songs
// that vanish. Every event must come back (no endless search for a song)
// and start at most one song.
//
// Input: first byte the number of tree items (0..63), then one byte per item
// (bits 0-1: a playable song, a damaged song, a vanished song, another
// file), then four bytes of the saved index, then one byte per event.
#include <QString>
#include <QtGlobal>
#include <vector>

#include "shell/audio/audio_player.h"
#include "shell/audio/music_play_list.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zorvo;

namespace {

enum Item { Song, Damaged, Vanished, Other };

class Player : public AudioPlayer
{
public:
    std::vector<Item> *items = nullptr;
    int plays = 0;
    bool audioPlay() override
    {
        ++plays;
        clearFailure();
        return true;
    }
    bool audioPause() override { return true; }
    void end(bool failed)
    {
        if (failed)
            songFailedWith(QStringLiteral("damaged"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t pos = 0;
    const size_t count = qMin<size_t>(data[pos++] & 63, size - 1);
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i)
        items.push_back(Item(data[pos++] & 3));
    qint32 saved = -1;
    if (size - pos >= 4) {
        saved = qint32(quint32(data[pos]) | quint32(data[pos + 1]) << 8 | quint32(data[pos + 2]) << 16
                       | quint32(data[pos + 3]) << 24);
        pos += 4;
    }
    const auto name = [](int i) { return QStringLiteral("/m/%1.mp3").arg(i); };

    Player player;
    MusicPlayList::Hooks hooks;
    hooks.nextAudioItem = [&](int &index, QString &target) {
        // The tree's search: after index, then from the start, once.
        const int n = int(items.size());
        const int from = qBound(-1, index, n - 1);
        for (int step = 1; step <= n; ++step) {
            const int i = (from + step) % n;
            if (items[size_t(i)] == Song || items[size_t(i)] == Damaged) {
                index = i;
                target = name(i);
                return true;
            }
        }
        target.clear();
        return false;
    };
    hooks.targetAt = [&](int index) { return index >= 0 && index < int(items.size()) ? name(index) : QString(); };
    MusicPlayList list(hooks);
    list.setPlayer(&player);
    list.restore(saved, saved & 1);

    // The song the player holds is damaged when its item is.
    const auto currentDamaged = [&] {
        for (size_t i = 0; i < items.size(); ++i)
            if (player.songFileName == name(int(i)))
                return items[i] == Damaged;
        return false;
    };
    for (; pos < size; ++pos) {
        const uint8_t b = data[pos];
        const int before = player.plays;
        switch (b & 7) {
        case 0: list.playClicked(!list.playDown()); break;
        case 1: list.nextClicked(); break;
        case 2:
        case 3:
            player.end(currentDamaged());
            list.audioFinished();
            break;
        case 4: list.playTreeItem(int(b >> 3) - 2); break;
        case 5: list.playSelected(QStringLiteral("/m/selected.wav")); break;
        case 6:
            if (!items.empty())
                items[size_t(b >> 3) % items.size()] = Vanished;
            break;
        default: list.restore(int(b >> 3) - 2, b & 8); break;
        }
        if (player.plays - before > 1)
            fuzzsupport::fail();
    }
    return 0;
}

/*
 * Runs tree file reads on worker threads and hands each result out once. The futures wait in one
 * map keyed by file name and guarded by preloadsMutex. Entries are moved out under the lock but
 * waited for after its release, so a slow read does not hold up calls for other files.
 */
#include "shell/tree/tree_preloads.h"

#include <future>
#include <map>
#include <mutex>

namespace zorvo {

namespace {

std::mutex preloadsMutex;
std::map<QString, std::future<std::unique_ptr<PreloadedTree>>> &preloads()
{
    static std::map<QString, std::future<std::unique_ptr<PreloadedTree>>> map;
    return map;
}

std::unique_ptr<PreloadedTree> readTree(const QString &fileName)
{
    auto out = std::make_unique<PreloadedTree>();
    // The control's state comes from the file again when the tree is taken
    // (readTreeControlState), on top of the window's own state.
    TreeControlState state;
    out->result = loadTreeFile(fileName, out->tree, state);
    if (out->result.status == TreeLoadResult::Loaded)
        out->snapshot = TreeFileSnapshot(out->tree);
    return out;
}

} // namespace

void TreePreloads::start(const QString &fileName)
{
    std::lock_guard<std::mutex> lock(preloadsMutex);
    auto &map = preloads();
    // Once a result has been taken its entry is gone, and the same name can be started again.
    if (fileName.isEmpty() || map.count(fileName))
        return;
    map.emplace(fileName, std::async(std::launch::async, readTree, fileName));
}

std::unique_ptr<PreloadedTree> TreePreloads::take(const QString &fileName)
{
    std::future<std::unique_ptr<PreloadedTree>> pending;
    {
        std::lock_guard<std::mutex> lock(preloadsMutex);
        auto &map = preloads();
        auto it = map.find(fileName);
        if (it == map.end())
            return nullptr;
        pending = std::move(it->second);
        map.erase(it);
    }
    // Also rethrows here whatever readTree threw on the worker.
    return pending.get();
}

void TreePreloads::discardAll()
{
    std::map<QString, std::future<std::unique_ptr<PreloadedTree>>> pending;
    {
        std::lock_guard<std::mutex> lock(preloadsMutex);
        pending.swap(preloads());
    }
    // wait, unlike get, does not rethrow a worker's exception.
    for (auto &p : pending)
        if (p.second.valid())
            p.second.wait();
}

} // namespace zorvo

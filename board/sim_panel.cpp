/*
 * Turns key presses and knob turns into timed contact words and hands them to a sink, in normal
 * use the simulated FPGA. The calls check their arguments, queue steps under m_lock and return at
 * once with an empty string or the reason for a refusal; one worker thread sends the steps in
 * order. Raw pacing goes by the clock alone, while paced also waits, up to a bound, for the
 * firmware to read the words. m_wake rouses the worker and m_done those waiting in wait_idle.
 */
#include "board/sim_panel.h"

#include <algorithm>
#include <cctype>

#include "board/sim_fpga.h"

namespace board {
namespace {

// Scan positions, point addresses and press codes of the keys.
constexpr std::array<PanelKey, 36> m_keys = {{
    {"F0", 0, 17, 1},
    {"F1", 1, 19, 2},
    {"F2", 2, 27, 3},
    {"F3", 3, 43, 4},
    {"F4", 4, 3, 5},
    {"F5", 5, 40, 6},
    {"F6", 6, 41, 7},
    {"TRIG", 7, 48, 8},
    {"SAVE_RECALL", 8, 8, 9},
    {"ACQ", 9, 9, 10},
    {"DISPLAY", 10, 2, 11},
    {"HORIZ", 11, 32, 12},
    {"PRINT", 12, 35, 13},
    {"UTILITY", 13, 18, 14},
    {"CH1", 14, 25, 15},
    {"CH2", 15, 34, 16},
    {"MATH", 16, 42, 17},
    {"MEASURE", 17, 11, 18},
    {"AUTOSET", 18, 1, 19},
    {"SINGLE", 19, 0, 20},
    {"RUN_STOP", 20, 24, 21},
    {"TRIG_50P", 21, 49, 22},
    {"FORCE_TRIG", 22, 51, 23},
    {"CURSOR", 23, 10, 24},
    {"PROBE_CHECK", 24, 59, 25},
    {"HELP", 25, 33, 26},
    {"DEFAULT", 26, 26, 27},
    {"F7", 27, 16, 28},
    {"CH1_POS_PUSH", 29, 21, 30},
    {"CH2_POS_PUSH", 30, 61, 31},
    {"HORIZ_POS_PUSH", 31, 53, 32},
    {"TRIG_LEVEL_PUSH", 32, 37, 33},
    {"MULTI_PUSH", 33, 29, 34},
    {"SPARE35", 34, 45, 35},
    {"SPARE36", 35, 5, 36},
    {"TIMEBASE_PUSH", 36, 13, 37},
}};

// The pair in braces holds the addresses of the knob's two contacts, indexed by the phase of the
// contact codes below.
constexpr std::array<PanelKnob, 8> m_knobs = {{
    {"CH1_POS", 0, {20, 22}, 38, 39},
    {"CH2_POS", 1, {60, 62}, 40, 41},
    {"HORIZ_POS", 2, {52, 54}, 42, 43},
    {"TRIG_LEVEL", 3, {36, 38}, 44, 45},
    {"MULTI", 4, {28, 30}, 46, 47},
    {"CH1_VOLT", 5, {44, 46}, 48, 49},
    {"CH2_VOLT", 6, {4, 6}, 50, 51},
    {"TIMEBASE", 7, {12, 14}, 52, 53},
}};

// Contact codes (phase << 4 | level) of a detent in each direction.
constexpr std::array<std::uint8_t, 4> m_clockwise = {0x00, 0x10, 0x01, 0x11};
// The same closings and openings with the two phases swapped: direction is told only by which
// contact moves first. Both sequences end with both contacts open, ready for another detent.
constexpr std::array<std::uint8_t, 4> m_anticlockwise = {0x10, 0x00, 0x11, 0x01};

// Only the asked name is upper-cased, so the table names must be in capitals. An optional KEY_
// prefix is dropped: "key_f0" becomes "f0" and matches "F0". The size test keeps the
// four-character compare inside the string.
bool same_name(std::string_view asked, std::string_view name)
{
    if (asked.size() > 4 && std::equal(asked.begin(), asked.begin() + 4, "KEY_", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
        asked.remove_prefix(4);
    return std::equal(asked.begin(), asked.end(), name.begin(), name.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == b;
    });
}

// Makes a caller's name fit for a message: at most 40 characters, with unprintable ones shown as
// '?'.
std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name.substr(0, 40)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return out + "\"";
}

}  // namespace

std::span<const PanelKey> panel_keys()
{
    return m_keys;
}

std::span<const PanelKnob> panel_knobs()
{
    return m_knobs;
}

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const PanelKey* panel_find_key(std::string_view name)
{
    for (const PanelKey& key : m_keys)
        if (same_name(name, key.name)) return &key;
    return nullptr;
}

const PanelKnob* panel_find_knob(std::string_view name)
{
    for (const PanelKnob& knob : m_knobs)
        if (same_name(name, knob.name)) return &knob;
    return nullptr;
}

// Level 0 means closed. CH1_POS has contacts 20 and 22, so a clockwise detent closes 20, closes
// 22, opens 20, then opens 22; anticlockwise begins with 22.
std::array<std::uint16_t, 4> panel_detent_words(const PanelKnob& knob, bool clockwise)
{
    const auto& codes = clockwise ? m_clockwise : m_anticlockwise;
    std::array<std::uint16_t, 4> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint8_t phase = codes[i] >> 4;
        const bool closed = (codes[i] & 1) == 0;
        words[i] = panel_contact_word(knob.contacts[phase], closed);
    }
    return words;
}

// Pacing is chosen from the member m_taken because the parameter has been moved from by then;
// m_taken must therefore be declared before m_pacing.
SimPanel::SimPanel(WordSink sink, PanelTiming timing, WordsTaken taken, WordsRead read)
    : m_sink(std::move(sink)),
      m_timing(timing),
      m_taken(std::move(taken)),
      m_read(std::move(read)),
      m_pacing(m_taken ? PanelPacing::paced : PanelPacing::raw)
{
    // Started in the body, once the members set up above exist, because run uses them straight
    // away.
    m_worker = std::thread([this] { run(); });
}

// The callbacks hold a reference to the FPGA, so it must outlive the panel and its worker.
SimPanel::SimPanel(SimFpga& fpga, PanelTiming timing)
    : SimPanel([&fpga](std::uint16_t word) { return fpga.push_key_word(word); }, timing,
               [&fpga] { return fpga.key_words_taken(); }, [&fpga] { return fpga.key_words_handled(); })
{
}

bool SimPanel::set_pacing(PanelPacing pacing)
{
    // Paced mode needs a way to ask whether the words were taken; without one the request is
    // refused and the pacing stays as it was.
    if (pacing == PanelPacing::paced && !m_taken) return false;
    {
        std::lock_guard lock(m_lock);
        m_pacing = pacing;
    }
    m_wake.notify_all();
    // Whether the panel is settled depends on the pacing, so waiters have to look again.
    m_done.notify_all();
    return true;
}

PanelPacing SimPanel::pacing() const
{
    std::lock_guard lock(m_lock);
    return m_pacing;
}

// Needs m_lock held. The pacing is tested first, so a panel without the callback never calls it.
bool SimPanel::reads_pending(Clock::time_point now) const
{
    return m_pacing == PanelPacing::paced && now < m_readDeadline && !m_taken();
}

bool SimPanel::words_unread(Clock::time_point now) const
{
    if (m_pacing != PanelPacing::paced || now >= m_readDeadline) return false;
    // Without a separate read callback, a word counts as read once it is taken.
    return m_read ? !m_read() : !m_taken();
}

bool SimPanel::settled(Clock::time_point now) const
{
    // The read bound only lets the next action go; done means read.
    return m_steps.empty() && !m_sending && !m_holdAwaitsRead && now >= m_nextDue &&
           (m_pacing == PanelPacing::raw || m_taken());
}

SimPanel::~SimPanel()
{
    stop();
}

void SimPanel::stop()
{
    {
        std::lock_guard lock(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Steps not yet sent are discarded.
        m_stopping = true;
        m_steps.clear();
    }
    m_wake.notify_all();
    m_done.notify_all();
    // The lock is released by now, since the worker needs it to leave its loop. A second stop
    // finds nothing to join, and a stop called from the sink runs on the worker itself, which
    // cannot join itself.
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
}

// Queues a press, a release or both as one action. A click makes two steps: contact closed with
// the hold time as its gap, then contact open with the settling time as its gap. Only the first is
// marked as starting an action, so the release does not wait for all earlier words to be taken.
std::string SimPanel::queue_key(std::string_view name, bool press, bool release, Clock::duration held_for)
{
    const PanelKey* key = panel_find_key(name);
    if (key == nullptr) return "unknown key " + quoted(name);
    std::lock_guard lock(m_lock);
    if (m_stopping) return "panel stopped";
    // Tracks the key as queued, not as sent, so a release may be queued right behind its press
    // while neither word has gone out.
    bool& held = m_held[key->position];
    if (press && held) return "key " + std::string(key->name) + " is already held";
    if (!press && release && !held) return "key " + std::string(key->name) + " is not held";
    // Room for two words is asked for even when only one will be queued.
    if (m_steps.size() + 2 > PANEL_MAX_PENDING_WORDS) return "panel busy: too many actions waiting";
    if (press)
        m_steps.push_back({panel_contact_word(key->address, true), release ? held_for : m_timing.settle, true, release});
    // Paced, the settling gap after a release counts from its read too: the
    // next action starts only after the debounce has had time to report the
    // release on its own, since the scanner keeps only a scan's newest code.
    if (release) m_steps.push_back({panel_contact_word(key->address, false), m_timing.settle, !press, true});
    held = press && !release;
    m_wake.notify_one();
    return {};
}

std::string SimPanel::press(std::string_view key)
{
    return queue_key(key, true, false, {});
}

std::string SimPanel::release(std::string_view key)
{
    return queue_key(key, false, true, {});
}

std::string SimPanel::click(std::string_view key)
{
    return queue_key(key, true, true, m_timing.click);
}

std::string SimPanel::hold(std::string_view key, int ms)
{
    if (ms < 0 || ms > PANEL_MAX_HOLD_MS)
        return "hold time " + std::to_string(ms) + " ms is outside 0.." + std::to_string(PANEL_MAX_HOLD_MS);
    return queue_key(key, true, true, std::chrono::milliseconds(ms));
}

std::string SimPanel::turn(std::string_view name, int detents, int detent_ms)
{
    const PanelKnob* knob = panel_find_knob(name);
    if (knob == nullptr) return "unknown knob " + quoted(name);
    // The sign gives the direction, positive being clockwise; zero is refused, as it has none.
    if (detents == 0 || detents < -PANEL_MAX_DETENTS || detents > PANEL_MAX_DETENTS)
        return "detent count " + std::to_string(detents) + " is outside +-1.." + std::to_string(PANEL_MAX_DETENTS);
    if (detent_ms != 0 && (detent_ms < PANEL_MIN_DETENT_MS || detent_ms > PANEL_MAX_DETENT_MS))
        return "detent time " + std::to_string(detent_ms) + " ms is outside " + std::to_string(PANEL_MIN_DETENT_MS) +
               ".." + std::to_string(PANEL_MAX_DETENT_MS);
    const Clock::duration period = detent_ms != 0 ? std::chrono::milliseconds(detent_ms) : m_timing.detent;
    // Capped at a quarter of the period so that the last gap of a detent, period - 3 * contact, is
    // never shorter than the others. With a period of 40 ms and a contact time of 4 ms the gaps
    // are 4, 4, 4 and 28.
    const Clock::duration contact = std::min<Clock::duration>(m_timing.contact, period / 4);
    const auto words = panel_detent_words(*knob, detents > 0);
    const std::size_t count = static_cast<std::size_t>(detents > 0 ? detents : -detents);

    std::lock_guard lock(m_lock);
    if (m_stopping) return "panel stopped";
    // The turn is queued whole or not at all; ten detents need room for 40 words. The lock is held
    // until all are in, so no other action's words land between them.
    if (m_steps.size() + count * words.size() > PANEL_MAX_PENDING_WORDS) return "panel busy: too many actions waiting";
    // Detents quicker than a scan tick form one action: only the first waits for everything to be
    // taken, and the later ones wait for the words before them to be read. Slower detents each
    // start an action of their own.
    const bool fast = period < m_timing.scanTick;
    for (std::size_t n = 0; n < count; ++n) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            Clock::duration gap = contact;
            if (i + 1 == words.size()) gap = n + 1 == count ? m_timing.settle : period - 3 * contact;
            const bool first = i == 0;
            m_steps.push_back({words[i], gap, first && (n == 0 || !fast), false, first && n > 0 && fast});
        }
    }
    m_wake.notify_one();
    return {};
}

bool SimPanel::idle() const
{
    std::lock_guard lock(m_lock);
    return settled(Clock::now());
}

bool SimPanel::wait_idle(std::chrono::milliseconds limit) const
{
    const auto deadline = Clock::now() + limit;
    std::unique_lock lock(m_lock);
    for (;;) {
        const auto now = Clock::now();
        // Tested before the deadline, so a limit of zero still reports a panel that is settled
        // already.
        if (settled(now)) return true;
        if (now >= deadline || m_stopping) return false;
        // Words going out wake us; the settling gap after the last one and
        // the firmware's reads do not.
        auto until = deadline;
        if (m_steps.empty()) until = std::min(until, now < m_nextDue ? m_nextDue : now + m_readPoll);
        m_done.wait_until(lock, until);
    }
}

bool SimPanel::held(std::string_view name) const
{
    const PanelKey* key = panel_find_key(name);
    if (key == nullptr) return false;
    std::lock_guard lock(m_lock);
    // Reports the state after the queued actions, which may be ahead of what the firmware has
    // seen.
    return m_held[key->position];
}

std::uint64_t SimPanel::words_sent() const
{
    std::lock_guard lock(m_lock);
    return m_sent;
}

std::uint64_t SimPanel::words_dropped() const
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

void SimPanel::run()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // The gap counts from when the previous word really went out, so a
        // late wake-up can stretch a press but never shorten one.
        const auto now = Clock::now();
        if (m_holdAwaitsRead) {
            // Paced, a press (and the quiet after a release) lasts its time as
            // the scan sees it: from the pop of its word (or from the read
            // bound, for a scan that never reads).
            if (m_pacing == PanelPacing::paced && now < m_readDeadline && !m_read()) {
                m_wake.wait_until(lock, std::min(m_readDeadline, now + m_readPoll), [this] { return m_stopping; });
                continue;
            }
            // The full time is counted again from the read: a word sent at 0 ms with a gap of 100
            // ms and seen as read at 30 ms makes the next step due at 130 ms. The max keeps a
            // later due time if there is one.
            m_holdAwaitsRead = false;
            m_nextDue = std::max(m_nextDue, now + m_holdFor);
            m_done.notify_all();
            continue;
        }
        if (m_steps.empty()) {
            m_wake.wait(lock, [this] { return m_stopping || !m_steps.empty(); });
            continue;
        }
        if (now < m_nextDue) {
            m_wake.wait_until(lock, m_nextDue, [this] { return m_stopping; });
            continue;
        }
        // Checked only once the gap is over. The wait ends at the next poll or at the read
        // deadline, whichever is sooner, and the loop then tests everything afresh, so the
        // deadline lets the step through.
        if ((m_steps.front().startsAction && reads_pending(now)) ||
            (m_steps.front().followsRead && words_unread(now))) {
            m_wake.wait_until(lock, std::min(m_readDeadline, now + m_readPoll), [this] { return m_stopping; });
            continue;
        }
        const Step step = m_steps.front();
        m_steps.pop_front();
        m_sending = true;
        // The sink runs without the lock, so other threads can queue actions or ask for the state
        // meanwhile, and the sink may call the panel without deadlock.
        lock.unlock();
        const bool taken = m_sink(step.word);
        lock.lock();
        m_sending = false;
        m_nextDue = Clock::now() + step.gapAfter;
        m_readDeadline = Clock::now() + m_timing.readBound;
        // Remembered only when there is a read callback, which is why the wait at the top of the
        // loop can call m_read without testing it.
        if (step.holdFromRead && m_pacing == PanelPacing::paced && m_read) {
            m_holdAwaitsRead = true;
            m_holdFor = step.gapAfter;
        }
        // A word the sink refuses is counted as dropped and not sent again; its gap is kept all
        // the same.
        ++(taken ? m_sent : m_dropped);
        m_done.notify_all();
    }
}

// The panel and its worker thread come into being at the first call; later calls return the same
// object.
SimPanel& sim_panel()
{
    // The FPGA is made first, so it is still there while the panel shuts down.
    static SimPanel panel(sim_fpga());
    return panel;
}

}  // namespace board

// The front-panel stand-in: presses, releases and holds keys and turns knobs
// the way fingers do, and hands the contact changes to the software FPGA as the
// key words the panel's scan matrix produces (bits 1-6 the contact's point
// address, bit 0 its level: 0 closed, 1 open).
//
// Actions are queued and played by a small worker thread on one timeline, in
// the order they were asked for: a click holds the key closed long enough for
// the firmware's debounce to see it, every action is followed by a settling
// gap, and the four contact changes of a knob detent are spread over the
// detent's time, so each detent completes in its own key-thread tick. The
// callers never wait for the timeline (wait_idle does, on purpose).
//
// Paced (the default where the panel can see the key buffer's reads), the
// panel plays as a person at the bench does: the next press or detent starts
// only once the firmware's key scan has read every word of the one before and
// has looked once more (so a knob's detents are not taken for a fast turn),
// or after PanelTiming::readBound when it reads nothing. The scanner acts on
// the newest code of a scan, so a press played while a slow handler runs
// would otherwise hide the one before it. Raw plays the timeline as it is,
// whatever the firmware took (for tests of the scanner itself).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace board {

class SimFpga;

// A key of the panel: its scan position, point address and press code (the
// firmware reports press code + 128 for the release).
struct PanelKey {
    std::string_view name;  // without the "KEY_" prefix, e.g. "RUN_STOP"
    std::uint8_t position;
    std::uint8_t address;
    std::uint8_t pressCode;
};

// A knob: two contacts, the first is phase 0.
struct PanelKnob {
    std::string_view name;  // e.g. "CH1_VOLT"
    std::uint8_t index;
    std::array<std::uint8_t, 2> contacts;
    std::uint8_t rightCode;  // clockwise detent
    std::uint8_t leftCode;   // anticlockwise detent
};

// The 36 keys in scan-position order (position 28 has no key) and the 8 knobs.
std::span<const PanelKey> panel_keys();
std::span<const PanelKnob> panel_knobs();

// Lookup by name: any letter case, with or without the "KEY_" prefix.
const PanelKey* panel_find_key(std::string_view name);
const PanelKnob* panel_find_knob(std::string_view name);

// The key word of one contact change.
constexpr std::uint16_t panel_contact_word(std::uint8_t address, bool closed)
{
    return static_cast<std::uint16_t>((address & 0x3F) << 1 | (closed ? 0 : 1));
}

// The four contact words of one detent, in the order the contacts change:
// clockwise both close (phase 0 first) then both open (phase 0 first);
// anticlockwise the same with phase 1 leading.
std::array<std::uint16_t, 4> panel_detent_words(const PanelKnob& knob, bool clockwise);

enum class PanelPacing : std::uint8_t { paced, raw };

struct PanelTiming {
    // A click keeps the key closed this long (the debounce wants > 20 ms
    // plus up to one 10 ms scan tick).
    std::chrono::milliseconds click{60};
    // Quiet time after every action before the next one starts, so the last
    // level change is reported before anything else moves.
    std::chrono::milliseconds settle{40};
    // Time between the contact changes inside one detent.
    std::chrono::milliseconds contact{2};
    // Default time per detent; above one scan tick, so detents are never
    // merged (the scanner keeps only the newest code of a tick).
    std::chrono::milliseconds detent{30};
    // The firmware's key tick. Paced, a turn with detents closer than this
    // is a fast turn, which reaches the scan in consecutive ticks as on the
    // instrument (where the knob then accelerates): each of its detents
    // after the first goes out once the earlier words are read, without
    // waiting for the empty scan that separates actions.
    std::chrono::milliseconds scanTick{10};
    // Paced: how long an action's words may stay unread before the next
    // action plays anyway (a firmware that never reads still gets its words;
    // a sanitized firmware on a loaded machine can be slow to read).
    std::chrono::milliseconds readBound{15000};
};

// Limits of one request.
inline constexpr int PANEL_MAX_HOLD_MS = 60000;
inline constexpr int PANEL_MAX_DETENTS = 1000;
inline constexpr int PANEL_MIN_DETENT_MS = 1;
inline constexpr int PANEL_MAX_DETENT_MS = 1000;
// Key words waiting on the timeline before new actions are refused.
inline constexpr std::size_t PANEL_MAX_PENDING_WORDS = 8192;

class SimPanel {
public:
    // Receives each key word when its time comes; false means it was dropped
    // (the FPGA's key buffer was full).
    using WordSink = std::function<bool(std::uint16_t)>;
    // True once the firmware's key scan has taken every word handed to the
    // sink (SimFpga::key_words_taken).
    using WordsTaken = std::function<bool()>;
    // True once no handed word is still waiting in the key buffer and the
    // scan that popped the last one has handled it (SimFpga::key_words_handled).
    using WordsRead = std::function<bool()>;

    // Without `taken` the panel can only play raw. With `read`, a paced
    // click or hold keeps its key closed for its time from when the scan
    // handled the close, so a late scan never shortens the press it sees,
    // not even one whose thread was held up between the pop and its time
    // stamp (the scanner takes a close and open closer than its debounce
    // for a bounce).
    explicit SimPanel(WordSink sink, PanelTiming timing = {}, WordsTaken taken = {}, WordsRead read = {});
    // Feeds `fpga` (which must outlive the panel), paced by its key buffer.
    explicit SimPanel(SimFpga& fpga, PanelTiming timing = {});
    ~SimPanel();
    SimPanel(const SimPanel&) = delete;
    SimPanel& operator=(const SimPanel&) = delete;

    // Each returns "" when the action was queued, otherwise the reason it was
    // refused (then nothing is queued). A key already held cannot be pressed,
    // clicked or held again, a key not held cannot be released: that is the
    // state after every queued action.
    std::string press(std::string_view key);
    std::string release(std::string_view key);
    std::string click(std::string_view key);
    // A hold shorter than the debounce (about 30 ms) is a bounce: the
    // firmware may report only the release, as with a real key.
    std::string hold(std::string_view key, int ms);
    // detents > 0 turns right (clockwise), < 0 left; detent_ms 0 = default.
    std::string turn(std::string_view knob, int detents, int detent_ms = 0);

    // Paced needs a view of the reads: without one it is refused (false).
    bool set_pacing(PanelPacing pacing);
    PanelPacing pacing() const;

    // True when every queued word went out, the settling gap after the last
    // one has passed and, paced, the firmware has taken them all.
    bool idle() const;
    // Waits for idle() at most `limit`; returns idle().
    bool wait_idle(std::chrono::milliseconds limit) const;
    // Whether the key is held once the queued actions have played.
    bool held(std::string_view key) const;

    std::uint64_t words_sent() const;
    std::uint64_t words_dropped() const;

    // Drops what is still queued and ends the worker (joined); later actions
    // are refused. The destructor does it too.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Step {
        std::uint16_t word;
        Clock::duration gapAfter;  // before the next word may go out
        bool startsAction;         // the first word of a press or a detent
        bool holdFromRead = false; // paced: gapAfter counts from the word's read
        bool followsRead = false;  // paced: a fast turn's detent, once the earlier words are read
    };

    std::string queue_key(std::string_view key, bool press, bool release, Clock::duration held_for);
    void run();
    // Paced and words handed out are not taken yet, within the read bound.
    bool reads_pending(Clock::time_point now) const;
    // Paced and words handed out are still in the key buffer, within the read bound.
    bool words_unread(Clock::time_point now) const;
    bool settled(Clock::time_point now) const;

    WordSink m_sink;
    PanelTiming m_timing;
    WordsTaken m_taken;
    WordsRead m_read;
    PanelPacing m_pacing;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;          // worker: new steps or stop
    mutable std::condition_variable m_done;  // waiters: a step went out
    std::deque<Step> m_steps;
    Clock::time_point m_nextDue{};       // earliest time of the next word
    // A word taken off the steps is on its way to the sink (outside the lock).
    bool m_sending = false;
    Clock::time_point m_readDeadline{};  // paced: words not taken stop holding the next action
    // Paced: a close went out whose hold starts when the scan pops it.
    bool m_holdAwaitsRead = false;
    Clock::duration m_holdFor{};
    // How often a paced wait looks at the key buffer again.
    static constexpr std::chrono::milliseconds m_readPoll{1};
    std::array<bool, 64> m_held{};  // by scan position, as planned
    std::uint64_t m_sent = 0;
    std::uint64_t m_dropped = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

// The simulated board's panel, feeding sim_fpga(); its worker starts on
// first use.
SimPanel& sim_panel();

}  // namespace board

/*
 * Keeps the corner-frequency settings of the digital filter and turns corner ids into hertz. Ids
 * live in the shared setup returned by dso(), one per edge and filter type, and stepping goes
 * through ChangeI32Dat, which stores through the data event table. Frequencies are derived from
 * the current sample period and cached by time base in unit. Other modules can reach the
 * operations through digital_filter_event, whose filter pointer is null until
 * init_digital_filter_event has run.
 */
#include "opt/digital_filter.h"

#include <algorithm>
#include <atomic>

#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/mem_manage.h"
#include "opt/sync_event.h"

namespace {

// Ids 0 to 98 are cached; the last column of unit is never written and stays 0.
constexpr int kCornerIds = 99;

// Corner frequencies by time-base id and corner id.
std::array<std::array<double, 100>, 32> unit{};
int df_wave_head = 0;

// Read whole: the frame sequence reads these while the PC link may write them.
int word(const DataItem& item)
{
    return Dso_LoadWord(item.value);
}

std::int64_t sample_period_ps()
{
    return Sync_SamplePeriodPs(Dso_GetAcqTB(), Dso_GetAcqFDAT());
}

int acq_tb_row() { return std::clamp(Dso_GetAcqTB(), 0, 31); }

double freq_of(int id)
{
    // A negative id marks an edge the filter type doesn't have, and the -1.0 passes that on to the
    // caller.
    if (id < 0) return -1.0;
    const double f = DFilter_CornerHz(id, sample_period_ps());
    if (id < kCornerIds) unit[static_cast<std::size_t>(acq_tb_row())][static_cast<std::size_t>(id)] = f;
    return f;
}

}  // namespace

DigitalFilterEvent digital_filter_event{
    .filter = nullptr,
    ._change_filter_up_freq_id = _change_filter_up_freq_id,
    ._change_filter_down_freq_id = _change_filter_down_freq_id,
    ._get_filter_up_freq = _get_filter_up_freq,
    ._get_filter_down_freq = _get_filter_down_freq,
    ._get_cur_filter_type = _get_cur_filter_type,
    ._proc_digital_filter = _proc_digital_filter,
};

// Corners are spaced at 1/200 of the sample rate. With tsPs = 1000, r is 1000000000, so id 0 gives
// 5 MHz and id 98 gives 495 MHz, just under half the rate.
double DFilter_CornerHz(int id, std::int64_t tsPs)
{
    if (tsPs <= 0) return 0.0;
    // Integer division: a period above one second makes r 0, and with it every corner.
    const std::int64_t r = 1000000000000LL / tsPs;
    return (static_cast<double>(id) + 1.0) * (static_cast<double>(r) / 200.0);
}

// Returns the value as of the last write to that entry; 0.0 also stands for an index out of range
// or an entry not yet filled.
double DFilter_CachedHz(int tb, int id)
{
    if (tb < 0 || tb >= 32 || id < 0 || id >= 100) return 0.0;
    return unit[static_cast<std::size_t>(tb)][static_cast<std::size_t>(id)];
}

// Steps by one, up for direction 0 and down for 1; another direction stores nothing. A flag
// replaces the item's own limit with the caller's, so that limit of the item is then not checked.
int ChangeI32Dat(DataItem* item, int direction, int low, int high, int flags)
{
    if (item == nullptr) return 0;
    const int lo = (flags & DFILTER_LIMIT_LOW) != 0 ? low : item->min;
    const int hi = (flags & DFILTER_LIMIT_HIGH) != 0 ? high : item->max;
    int v = item->value;
    if (direction == 0) v = std::min(v + 1, hi);
    else if (direction == 1) v = std::max(v - 1, lo);
    else return v;
    get_data_event_address()->SetValueToData(item, v);
    return item->value;
}

int _get_cur_filter_type() { return word(dso().filterType); }

void _set_cur_filter_type(int type) { get_data_event_address()->SetValueToData(&dso().filterType, type); }

int _get_filter_up_freq_id()
{
    const DsoSetup& d = dso();
    switch (d.filterType.value) {
    case DFILTER_LOW: return d.filter1UpFreqId.value;
    case DFILTER_HIGH: return -1;
    case DFILTER_BAND_PASS: return d.filter3UpFreqId.value;
    case DFILTER_BAND_STOP: return d.filter4UpFreqId.value;
    default: return 0;
    }
}

int _get_filter_down_freq_id()
{
    const DsoSetup& d = dso();
    switch (d.filterType.value) {
    case DFILTER_LOW: return -1;
    case DFILTER_HIGH: return d.filter2DownFreqId.value;
    case DFILTER_BAND_PASS: return d.filter3DownFreqId.value;
    case DFILTER_BAND_STOP: return d.filter4DownFreqId.value;
    default: return 0;
    }
}

double _get_filter_up_freq() { return freq_of(_get_filter_up_freq_id()); }
double _get_filter_down_freq() { return freq_of(_get_filter_down_freq_id()); }

int _change_filter_up_freq_id(int direction)
{
    DsoSetup& d = dso();
    switch (d.filterType.value) {
    case DFILTER_LOW: return ChangeI32Dat(&d.filter1UpFreqId, direction, 0, 0, 0);
    case DFILTER_BAND_PASS:
        // The lower edge's id is the floor, so the edges may meet but not cross: with down at 10,
        // up goes from 11 to 10 and then stays there.
        return ChangeI32Dat(&d.filter3UpFreqId, direction, d.filter3DownFreqId.value, 0, DFILTER_LIMIT_LOW);
    case DFILTER_BAND_STOP:
        return ChangeI32Dat(&d.filter4UpFreqId, direction, d.filter4DownFreqId.value, 0, DFILTER_LIMIT_LOW);
    // A type without an upper edge changes nothing and yields the type number, not a corner id.
    default: return d.filterType.value;
    }
}

int _change_filter_down_freq_id(int direction)
{
    DsoSetup& d = dso();
    switch (d.filterType.value) {
    case DFILTER_HIGH: return ChangeI32Dat(&d.filter2DownFreqId, direction, 0, 0, 0);
    case DFILTER_BAND_PASS:
        return ChangeI32Dat(&d.filter3DownFreqId, direction, 0, d.filter3UpFreqId.value, DFILTER_LIMIT_HIGH);
    case DFILTER_BAND_STOP:
        return ChangeI32Dat(&d.filter4DownFreqId, direction, 0, d.filter4UpFreqId.value, DFILTER_LIMIT_HIGH);
    default: return d.filterType.value;
    }
}

// Records only where the selected channel's wave starts, for DFilter_GetWaveHead; the samples are
// left untouched. A null argument keeps the previous head.
int _proc_digital_filter(ChsWave* chs)
{
    if (chs == nullptr) return 0;
    const int ch = Dso_CheckedIndex(word(dso().filterCh), 2, 0);
    df_wave_head = chs->ch[static_cast<std::size_t>(ch)].start;
    return 0;
}

int DFilter_GetWaveHead() { return df_wave_head; }

void init_digital_filter_event()
{
    DigitalFilterEvent& t = digital_filter_event;
    // Points at the live setting, so readers of the table see type changes without another call.
    t.filter = &dso().filterType.value;
    t._change_filter_up_freq_id = _change_filter_up_freq_id;
    t._change_filter_down_freq_id = _change_filter_down_freq_id;
    t._get_filter_up_freq = _get_filter_up_freq;
    t._get_filter_down_freq = _get_filter_down_freq;
    t._get_cur_filter_type = _get_cur_filter_type;
    t._proc_digital_filter = _proc_digital_filter;
}

DigitalFilterEvent* get_digital_filter_event_address() { return &digital_filter_event; }

// Fills only the current time base's row; other rows keep what they held, initially zeros.
void init_digital_filter_param()
{
    const std::int64_t ts = sample_period_ps();
    auto& row = unit[static_cast<std::size_t>(acq_tb_row())];
    for (int id = 0; id < kCornerIds; ++id) row[static_cast<std::size_t>(id)] = DFilter_CornerHz(id, ts);
}

#include "opt/digital_filter.h"

#include "init/dso.h"
#include "init/startup_trace.h"

namespace {

// The undivided sample clock: 100 MS/s.
constexpr std::int64_t kSamplePeriodPs = 10000;

double corner_frequency(int id)
{
    if (id < 0) return -1.0;
    const std::int64_t rate = 1000000000000LL / kSamplePeriodPs;
    return (static_cast<double>(id) + 1.0) * (static_cast<double>(rate) / 200.0);
}

int _get_cur_filter_type() { return get_dso_address()->filterType.value; }

double _get_filter_up_freq()
{
    const DsoSetup* d = get_dso_address();
    switch (d->filterType.value) {
    case 1: return corner_frequency(d->filter1UpFreqId.value);
    case 2: return -1.0;  // a high pass has no upper corner
    case 3: return corner_frequency(d->filter3UpFreqId.value);
    case 4: return corner_frequency(d->filter4UpFreqId.value);
    default: return corner_frequency(0);
    }
}

double _get_filter_down_freq()
{
    const DsoSetup* d = get_dso_address();
    switch (d->filterType.value) {
    case 1: return -1.0;  // a low pass has no lower corner
    case 2: return corner_frequency(d->filter2DownFreqId.value);
    case 3: return corner_frequency(d->filter3DownFreqId.value);
    case 4: return corner_frequency(d->filter4DownFreqId.value);
    default: return corner_frequency(0);
    }
}

}  // namespace

DigitalFilterEvent digital_filter_event{
    .filter = nullptr,
    ._change_filter_up_freq_id = nop,
    ._change_filter_down_freq_id = nop,
    ._get_filter_up_freq = _get_filter_up_freq,
    ._get_filter_down_freq = _get_filter_down_freq,
    ._get_cur_filter_type = _get_cur_filter_type,
    ._proc_digital_filter = nop,
};

void init_digital_filter_event()
{
    Startup_RecordLeast("init_digital_filter_event");
    digital_filter_event.filter = &get_dso_address()->filterType.value;
}

DigitalFilterEvent* get_digital_filter_event_address()
{
    return &digital_filter_event;
}

void init_digital_filter_param()
{
    Startup_RecordLeast("init_digital_filter_param");
}

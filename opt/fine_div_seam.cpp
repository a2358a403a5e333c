/*
 * Divides a channel's coarse volts/div by its current fine value; the ratio stays 1.0 without a
 * fine step or a positive current value.
 */
#include "opt/fine_div_seam.h"

#include "init/dso.h"

void GetFineDivCtrlRatio(int ch, float& f)
{
    f = 1.0f;
    if (ch != DSO_CH1 && ch != DSO_CH2) return;
    if (!Dso_CheckIsDbFine(ch)) return;
    const int vb = Dso_GetChVB(ch);
    const int fine = Dso_GetChFineVB(ch);
    const float coarse = static_cast<float>(GetVoltBasePhyValue(vb, 0));
    const float current = static_cast<float>(GetVoltBasePhyValue(vb, fine));
    if (current > 0.0f) f = coarse / current;
}

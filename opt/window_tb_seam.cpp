/*
 * Keeps a copied id that later setup changes leave alone; factory value before the first save.
 */
#include "opt/window_tb_seam.h"

#include "init/dso.h"

namespace {
int m_tmpWinTb = FACTORY_TIME_BASE_ID;
}

void SavTmpWinTb()
{
    m_tmpWinTb = get_dso_address()->horizWinTb.value;
}

int GetTmpWinTb()
{
    return m_tmpWinTb;
}

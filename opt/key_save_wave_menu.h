// Waveform-file pages: the source, medium and number of a ".zvt" file (page
// 62) and its save, recall, delete and copy to the USB disk (page 63).
#pragma once

struct KeyEvent;

// Fills the option slots of pages 62 and 63 and the way to them from the
// utility pages (page 43 option 5, page 60 option 3).
void link_key_save_wave_menu(KeyEvent* table);

// The system metrics the main frame and the screen windows size
// themselves by: frame, caption, border and edge sizes from the widget
// style, the screen and the room above the task bar from QScreen.
#pragma once

namespace kor::qt {

enum system_metric_id {
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17,
  SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXEDGE = 45, SM_CYEDGE = 46,
};

// The metric's value in pixels; 0 for one the table does not hold.
int system_metric(int id);

}  // namespace kor::qt

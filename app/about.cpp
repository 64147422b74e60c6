#include "app/about.h"

namespace sondel {

void mabout_Click(Form1&, Platform& platform) {
  platform.ShowMessage(AboutText(), MessageStyle::kIconInformation, kAboutTitle);
}

}  // namespace sondel

#include "platform/engine/ui_text.h"

namespace engine {
namespace UI {

void Text::set_fontSize(int size) {
  fontSize_ = size > 0 ? size : 1;
}

}  // namespace UI
}  // namespace engine

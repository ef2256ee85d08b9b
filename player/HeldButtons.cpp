#include "player/HeldButtons.h"

void HeldButtons::InjectButton(std::int32_t action) {
    m_env.InjectButton(action);
    // A button is either down or up for the system: a second press needs only one release.
    switch (action) {
    case MouseAction::LeftDown: m_leftDown = true; break;
    case MouseAction::LeftUp: m_leftDown = false; break;
    case MouseAction::RightDown: m_rightDown = true; break;
    case MouseAction::RightUp: m_rightDown = false; break;
    default: break;
    }
}

void HeldButtons::ReleaseAll() {
    if (m_leftDown) m_env.InjectButton(MouseAction::LeftUp);
    if (m_rightDown) m_env.InjectButton(MouseAction::RightUp);
    m_leftDown = false;
    m_rightDown = false;
}

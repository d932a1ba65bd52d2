/*
 * Runs the flash as a coroutine around two saved values, the renderer and its ordinary material.
 * FindSprite captures both, DoWhiteFlash starts Flash unless one is already running, and Flash
 * swaps the materials and swaps them back. The flash material is built on first request and then
 * reused.
 */
#include "host/presentation/white_flash.h"

#include <string>

#include "platform/engine/core/game_object.h"

namespace AppFramework {

std::shared_ptr<engine::Shader> WhiteFlashMaterial::whiteFlashShader;
std::shared_ptr<WhiteFlashMaterial> WhiteFlashMaterial::sharedMaterial;

namespace {
std::shared_ptr<engine::Shader> FlashShader() {
  if (!WhiteFlashMaterial::whiteFlashShader)
    WhiteFlashMaterial::whiteFlashShader =
        engine::Shader::Find(WhiteFlashMaterial::WhiteFlashShaderName);
  return WhiteFlashMaterial::whiteFlashShader;
}
}  // namespace

WhiteFlashMaterial::WhiteFlashMaterial() : engine::Material(FlashShader()) {
  set_color(engine::Color::white());
}

const std::shared_ptr<WhiteFlashMaterial>& WhiteFlashMaterial::GetShareMaterial() {
  if (!sharedMaterial) sharedMaterial = std::make_shared<WhiteFlashMaterial>();
  return sharedMaterial;
}

void WhiteFlash::FindSprite() {
  m_sprite = gameObject()->GetComponentInChildren<engine::SpriteRenderer>();
  m_body = m_sprite ? m_sprite->sharedMaterial() : nullptr;
}

void WhiteFlash::Start() {
  FindSprite();
}

void WhiteFlash::OnEnable() {
  // A routine stopped by OnDisable never reaches its last line, so the flag is cleared here;
  // otherwise DoWhiteFlash would refuse every later flash.
  iswhite = false;
}

void WhiteFlash::OnDisable() {
  // The flash routine would put the material back later and clear iswhite under a new flash.
  StopAllCoroutines();
  if (m_sprite && m_body) m_sprite->set_sharedMaterial(m_body);
}

void WhiteFlash::DoWhiteFlash() {
  if (iswhite) return;
  // A flash asked for before Start finds its renderer now.
  if (!m_sprite) FindSprite();
  if (!m_sprite) return;
  StartCoroutine(Flash());
}

engine::Routine WhiteFlash::Flash() {
  iswhite = true;
  if (auto* r = m_sprite.get()) r->set_sharedMaterial(WhiteFlashMaterial::GetShareMaterial());
  co_await engine::WaitForSeconds{0.05f};
  // The renderer is resolved again because it may have been destroyed during the wait.
  if (auto* r = m_sprite.get()) r->set_sharedMaterial(m_body);
  iswhite = false;
}

}  // namespace AppFramework

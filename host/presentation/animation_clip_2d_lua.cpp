// AnimationClip2D (an asset: AnimationClip2D.New() makes one) and its player as scripts see
// them.
#include <memory>
#include <vector>

#include "host/presentation/animation_clip_2d.h"
#include "host/presentation/presentation_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

// The setters write the clip's fields directly, so a player showing the clip uses a new
// frameDelayTime on its next step. firstDelayTime is read only when a clip is selected, so a
// change to it counts from the next selection.
void RegisterAnimationClip2D(lua::State& L) {
  lua::Class<AnimationClip2D, engine::Object>(L, "AppFramework", "AnimationClip2D")
      .Constructor([] { return lua::OwnedObject{std::make_shared<AnimationClip2D>()}; })
      .Property(
          "firstDelayTime", [](AnimationClip2D* c) { return c->firstDelayTime; },
          [](AnimationClip2D* c, float v) { c->firstDelayTime = v; })
      .Property(
          "frameDelayTime", [](AnimationClip2D* c) { return c->frameDelayTime; },
          [](AnimationClip2D* c, float v) { c->frameDelayTime = v; })
      .Property(
          "loop", [](AnimationClip2D* c) { return c->loop; },
          [](AnimationClip2D* c, bool v) { c->loop = v; })
      .Property(
          "loopDelayTime", [](AnimationClip2D* c) { return c->loopDelayTime; },
          [](AnimationClip2D* c, float v) { c->loopDelayTime = v; })
      .Property(
          "frames",
          [](AnimationClip2D* c) {
            // Each read builds a new list, so changing that list leaves the clip as it is; a
            // script assigns a whole list to change the frames.
            std::vector<lua::OwnedObject> out;
            for (const auto& s : c->frames) out.push_back({s});
            return out;
          },
          [](AnimationClip2D* c, std::vector<lua::OwnedArg<engine::Sprite>> frames) {
            // A player's currentFrame is not reset. If it stands at 5 and the clip now has three
            // frames, the next advance makes it 6, past the end, so the player loops or stops.
            c->frames.clear();
            for (auto& f : frames) c->frames.push_back(f.object);
          });

  // Writing play only pauses or resumes and keeps the counters, while writing PlayAnimation
  // restarts the timing even for the same index. The counters and nowPlayAnimation have getters
  // only, so scripts change the index through set_PlayAnimation.
  lua::Class<AnimationClip2DPlay, engine::Behaviour>(L, "AppFramework", "AnimationClip2DPlay")
      .Property(
          "spriteRenderer", [](AnimationClip2DPlay* p) { return p->spriteRenderer.get(); },
          [](AnimationClip2DPlay* p, engine::SpriteRenderer* r) { p->spriteRenderer = r; })
      .Property(
          "animations",
          [](AnimationClip2DPlay* p) {
            std::vector<lua::OwnedObject> out;
            for (const auto& a : p->animations) out.push_back({a});
            return out;
          },
          [](AnimationClip2DPlay* p, std::vector<lua::OwnedArg<AnimationClip2D>> clips) {
            // nowPlayAnimation is kept, so the same index now picks from the new list and carries
            // on from the frame number already reached. If the new list is too short for it, the
            // player holds its sprite with play still true.
            p->animations.clear();
            for (auto& c : clips) p->animations.push_back(c.object);
          })
      .Property(
          "play", [](AnimationClip2DPlay* p) { return p->play; },
          [](AnimationClip2DPlay* p, bool v) { p->play = v; })
      .Property(
          "origin", [](AnimationClip2DPlay* p) { return lua::OwnedObject{p->origin}; },
          [](AnimationClip2DPlay* p, lua::OwnedArg<engine::Sprite> s) { p->origin = s.object; })
      .Property("currentFrame", [](AnimationClip2DPlay* p) { return p->currentFrame; })
      .Property("frame_tick_time", [](AnimationClip2DPlay* p) { return p->frame_tick_time; })
      .Property("loop_tick_time", [](AnimationClip2DPlay* p) { return p->loop_tick_time; })
      .Property("nowPlayAnimation", [](AnimationClip2DPlay* p) { return p->nowPlayAnimation; })
      .Property("PlayAnimation", &AnimationClip2DPlay::PlayAnimation,
                &AnimationClip2DPlay::set_PlayAnimation);
  lua::RegisterComponentType<AnimationClip2DPlay>(L);
}

}  // namespace AppFramework

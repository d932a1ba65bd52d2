// The collect animations and visual effects seen from Lua in a started host.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.h"

namespace {

using apphost_test::HostFixture;

// A started game (base scripts, value types) whose Main does nothing.
class EffectsLuaTest : public HostFixture {
 protected:
  // The Main script is on disk before the host starts. Each test calls this after writing its own
  // asset files, so those are also in place by then.
  bool Start() {
    WriteLua("Main", "");
    return StartHost(true);
  }
};

TEST_F(EffectsLuaTest, CollectRunFromLuaCallsBackAndIsSeededByRandomInitState) {
  // The path below Resources, without its extension, is the name the script loads: this file
  // answers to "fx/spark".
  apphost_test::WriteFile(
      project() / "Assets/Resources/fx/spark.prefab",
      R"({"objects": [{"name": "spark", "components": [{"type": "SpriteRenderer"}]}]})");
  ASSERT_TRUE(Start());
  // The chunk needs the raw string delimiter lua( because its text holds the characters )" in
  // "spark(Clone)", which would end a plain R"( string early. The names counter, coin, spark and
  // done are left global so that the later Run chunks can still read them. The first run asks for
  // 3 icons with a callback, the second for 2 with nil in its place, and both hang under the same
  // counter.
  Run(R"lua(
    Random.InitState(5)
    local a = { Random.insideUnitCircle, Random.insideUnitSphere, Random.value }
    Random.InitState(5)
    local c1, s1, v1 = Random.insideUnitCircle, Random.insideUnitSphere, Random.value
    assert(a[1].x == c1.x and a[2].z == s1.z and a[3] == v1, "same seed, same draws")
    assert(c1.x * c1.x + c1.y * c1.y <= 1 and s1.x * s1.x + s1.y * s1.y + s1.z * s1.z <= 1)
    local n = Random.Range(3, 6)
    assert(n >= 3 and n < 6 and n == math.floor(n))

    counter = GameObject.New("Counter")
    coin = GameObject.New("coin")
    spark = Resources.Load("fx/spark")  -- a prefab serves as a template too
    assert(spark, "the spark prefab")
    done = 0
    local c = RandomSpeedCollect.getRandomSpeedCollect(counter)
    assert(c == counter:GetComponent(RandomSpeedCollect))
    c:BoombToCollectCurrency(coin, spark, 3, 0, 0, 0, 2, 2, 0, 1, 1, 1, 0.2, 0.05,
      function() done = done + 1 end)
    RandomRangeCollect.getRandomRangeCollect(counter):BoombToCollectCurrency(coin, spark, 2,
      0, 0, 0, 1, 0, 0, 1, 10, 0, 10, 0, nil)
    assert(counter.transform:Find("parentOfCurrency"))
    assert(GameObject.Find("spark(Clone)") == nil, "the prefab built for the call is gone")
  )lua");
  // Twenty steps of 0.05 make one second: long enough for the first run to call back, yet short
  // enough that the parent of its icons still exists for the next check.
  Step(0.05, 20);
  // GetChild counts from 0, so the loop ends at childCount - 1. The pattern "^spark" matches the
  // start of a name, so copies count whatever suffix they carry. The 3 expected sparks match the 3
  // icons of the first run, not the 2 of the second.
  Run(R"(
    assert(done == 1, "callback once, got " .. done)
    local parent = counter.transform:Find("parentOfCurrency")
    local sparks = 0
    for i = 0, parent.childCount - 1 do
      if parent:GetChild(i).gameObject.name:find("^spark") then sparks = sparks + 1 end
    end
    assert(sparks == 3, "an impact per icon, got " .. sparks)
  )");
  // Another 1.2 seconds lets both runs finish. Checking childCount on the counter covers both
  // parents at once.
  Step(0.1, 12);
  Run(R"(assert(counter.transform.childCount == 0, "both runs removed their parents"))");
}

TEST_F(EffectsLuaTest, FlashMirrorVariantsAndClipFromLua) {
  // Shader.Find goes by the "name" inside the JSON, not by the file name static_color.
  apphost_test::WriteFile(project() / "Assets/Resources/Shaders/static_color.shader",
                          R"({"name": "Sprites/Sprite-StaticColor", "kind": "StaticColor"})");
  ASSERT_TRUE(Start());
  // The globals hero, renderer, own, flash and player carry over to the chunks below. Keeping own
  // matters most: it is the renderer's material before the flash, and the last chunk compares
  // against it to prove that the same instance came back, not just an equal one.
  Run(R"(
    assert(WhiteFlashMaterial.WhiteFlashShaderName == "Sprites/Sprite-StaticColor")
    local shader = Shader.Find("Sprites/Sprite-StaticColor")
    assert(shader and shader.name == "Sprites/Sprite-StaticColor", "the game's shader asset")
    assert(Shader.Find("Sprites/Default"))
    local tex = Texture2D.New(2, 2)
    local frames = {}
    for i = 1, 3 do frames[i] = Sprite.Create(tex, Rect.New(0, 0, 2, 2), Vector2.New(0.5, 0.5)) end

    hero = GameObject.New("hero")
    renderer = hero:AddComponent(SpriteRenderer)
    renderer.sprite = frames[1]
    renderer.flipX = true
    own = renderer.material
    assert(own == renderer.sharedMaterial and own ~= Material.New(own), "its own copy")
    flash = hero:AddComponent(WhiteFlash)

    player = hero:AddComponent(AnimationClip2DPlay)
    player.spriteRenderer = renderer
    local clip = AnimationClip2D.New()
    clip.frames = frames
    clip.loop = false
    player.animations = { clip }
    player.PlayAnimation = 0

    local v = hero:AddComponent(Variants)
    v.name = "hurt"
    local item = VarientItem.New()
    item.target = renderer
    item.name = "color"
    item.value_Color = Color.New(1, 0, 0, 1)
    local other = VarientItem.New()
    other.target = renderer
    other.name = "sprite"
    other.value_Object = frames[3]
    assert(other:getValueByPropertyType("Sprite") == frames[3])
    assert(item:getValueByPropertyType("int") == 0)
    v.vars = { item, other }
    VariantsControl.excute(hero, "hurt")
    assert(renderer.color.g == 0 and renderer.sprite == frames[3])

    local canvas = GameObject.New("ui")
    canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas)
    local logo = GameObject.New("logo")
    logo:AddComponent(RectTransform):SetParent(canvas.transform, false)
    logo:AddComponent(Image)
    local m = logo:AddComponent(Mirror)
    assert(m.scale == 0.5 and m.distance == 0)
    m.distance = 4
    assert(m.graphic ~= nil)

    local shadow = hero:AddComponent(RendererShadowToggle)
    shadow.castShadows = true
    assert(shadow.castShadows and not shadow.receiveShadows)
  )");
  Step(0.02);
  Run(R"(
    flash:DoWhiteFlash()
    assert(flash.iswhite)
    assert(renderer.sharedMaterial == WhiteFlashMaterial.GetShareMaterial())
    assert(renderer.sharedMaterial.shader.name == "Sprites/Sprite-StaticColor")
  )");
  // After 0.3 seconds the flash has ended by itself and the clip of three frames, which does not
  // loop, has run out. Its currentFrame then equals the frame count, 3, one past the last
  // zero-based index.
  Step(0.1, 3);
  Run(R"(
    assert(not flash.iswhite and renderer.sharedMaterial == own)
    assert(player.currentFrame == 3 and not player.play, "clip ran to its end")
    player.PlayAnimation = -1
    assert(player.PlayAnimation == -1 and not player.play)
  )");
}

}  // namespace

-- UI text as a game script uses it, run headless by `apphost lua`: an input field that filters
-- emoji from typed text (Host.TypeText), rich-text markup records, an underlined label.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. name .. (detail and (": " .. tostring(detail)) or ""))
  end
end

local canvas = GameObject.New("Canvas")
local canvasRect = canvas:AddComponent(RectTransform)
canvasRect.sizeDelta = Vector2.New(400, 200)
canvas:AddComponent(Canvas)

-- An input field with the emoji filter; typing reaches it once it has focus.
local input = GameObject.New("Input")
input:AddComponent(RectTransform):SetParent(canvasRect, false)
local shown = input:AddComponent(Text)
local field = input:AddComponent(InputField)
field.textComponent = shown
input:AddComponent(replaceEmoji)
local changes = {}
local function onChange(s) changes[#changes + 1] = s end
field.onValueChanged:AddListener(onChange)
Host.Step(1 / 60)  -- Start subscribes the filter
check("typing without focus is refused", Host.TypeText("x") == false)
field:ActivateInputField()
check("focused", field.isFocused)
check("typing with focus is taken", Host.TypeText("hi \240\159\152\128\226\152\128 \228\184\173\226\173\150") == true)
check("emoji and symbols removed", field.text == "hi  \228\184\173\226\173\150", field.text)
check("shown by the text component", shown.text == field.text, shown.text)
check("listener saw the filtered text last", changes[#changes] == field.text, changes[#changes])
field.onValueChanged:RemoveListener(onChange)
local before = #changes
field.text = "plain"
check("removed listener is not called", #changes == before)
field.characterLimit = 3
check("character limit clips", field.text == "pla", field.text)
Host.TypeText("\n")
check("a line break ends the edit", not field.isFocused)

-- Markup records.
local parser = RichTextParser.New()
local tags = parser:Parse("<material=underline c=#ff0000 h=2>Hi</material>")
check("one tag", #tags == 1, #tags)
check("tag span", tags[1].start == 34 and tags[1]["end"] == 35)
check("tag type", tags[1].tagType == RichTextTagType.Underline)
check("tag height", tags[1].height == 2)
check("tag colour", tags[1].color.r == 1 and tags[1].color.g == 0)

-- An underlined label with an icon: rectangles after the layout, child images the frame after.
local labelObject = GameObject.New("Label")
local labelRect = labelObject:AddComponent(RectTransform)
labelRect:SetParent(canvasRect, false)
labelRect.sizeDelta = Vector2.New(380, 100)
local label = labelObject:AddComponent(UnderLineText)
label.fontSize = 40
label.text = "<icon name=coin/><material=underline>ab</material>"
Host.Step(1 / 60)
local infos = label.imageInfoList
check("icon and underline records", #infos == 2, #infos)
check("icon record", infos[1].name == "coin" and infos[1].size.x == 20 and infos[1].size.y == 20)
Host.Step(1 / 60)
local images = labelObject:GetComponentsInChildren(Image, true)
check("one child image per record", #images == 2, #images)

-- A text that keeps words together, and a width cap.
local nb = GameObject.New("NoBreak")
nb:AddComponent(RectTransform):SetParent(canvasRect, false)
local nbText = nb:AddComponent(Text)
nb:AddComponent(NonBreakingSpaceText)
nbText.text = "a b c"
check("no-break spaces", nbText.text == "a\194\160b\194\160c", nbText.text)

-- Dirty-vertex callbacks from scripts, and their removal.
local dirty = 0
local id = nbText:RegisterDirtyVerticesCallback(function() dirty = dirty + 1 end)
nbText.text = "xyz"
check("dirty callback runs", dirty == 1, dirty)
nbText:UnregisterDirtyVerticesCallback(id)
nbText.text = "xy"
check("removed dirty callback stays quiet", dirty == 1, dirty)

print(string.format("%d failed", failures))
os.exit(failures == 0 and 0 or 1)

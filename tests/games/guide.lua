-- Runs the Lua snippets of a guide (the markdown file GUIDE names) as one chunk, in order, so a
-- snippet sees the locals of those before it; errors name the guide's own lines.
local path = assert(os.getenv("GUIDE"), "GUIDE names the guide to run")
local lines, inside, count = {}, false, 0
for line in io.lines(path) do
  if inside and line:match("^```%s*$") then
    inside = false
    lines[#lines + 1] = ""
  elseif inside then
    lines[#lines + 1] = line
  else
    if line:match("^```lua%s*$") then
      inside = true
      count = count + 1
    end
    lines[#lines + 1] = ""
  end
end
assert(count > 0, path .. " has no Lua snippet")
local name = path:match("(docs/guides/.*)$") or path
local chunk = assert(loadstring(table.concat(lines, "\n"), "@" .. name))
chunk()
print("guide: " .. count .. " snippet(s) of " .. name .. " ran")
os.exit(0)

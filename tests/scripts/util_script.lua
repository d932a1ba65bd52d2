-- Every Util operation as a game script calls it, run headless by `apphost lua`.
local failures = 0
local function check(name, ok, detail)
  if not ok then
    failures = failures + 1
    print("FAIL " .. name .. (detail and (": " .. tostring(detail)) or ""))
  end
end
local function raises(fn, ...)
  local ok, err = pcall(fn, ...)
  return not ok, err
end

-- Conversions
check("Int of a numeric string", Util.Int("42") == 42)
check("Long of a number", Util.Long(1234567890123) == 1234567890123)
check("Float rounds to 2 decimals", Util.Float(2.675) == Util.Float(2.68))
check("Int of a table raises", raises(Util.Int, {}))
check("Int of text raises", raises(Util.Int, "abc"))

-- Random and time
for _ = 1, 200 do
  local r = Util.Random(1, 5)
  check("Random int range", r >= 1 and r < 5 and r == math.floor(r), r)
  local f = Util.Random(0.5, 1.5)
  check("Random float range", f >= 0.5 and f <= 1.5, f)
end
check("Uid", Util.Uid("item_sword_12") == "12")
check("Uid ending in _", Util.Uid("abc_") == "")
check("Uid without _", Util.Uid("plain") == "plain")
check("GetTime is milliseconds now", math.abs(Util.GetTime() / 1000 - os.time()) < 5)

-- Text, Base64, MD5
local bytes = Util.UTF8GetBytes("héllo")
check("UTF8 bytes", #bytes == 6)
check("UTF8 round trip", Util.UTF8GetString(bytes) == "héllo")
local blob = "a\0b\255"
check("Base64 round trip with NUL", Util.Base64String2LuaByteBuffer(Util.LuaByteBuffer2Base64String(blob)) == blob)
check("Base64 text", Util.LuaByteBuffer2Base64String("hello") == "aGVsbG8=")
check("md5 hex", Util.md5("hello") == "5d41402abc4b2a76b9719d911017c592")
check("md5 raw", #Util.md5("hello", true) == 16)
check("md5RawData", Util.md5RawData("hello") == Util.md5("hello", true))

local dir = Application.persistentDataPath .. "/util_script"
os.execute("mkdir -p '" .. dir .. "'")
local function write(path, data)
  local f = assert(io.open(path, "wb")); f:write(data); f:close()
end
local function read(path)
  local f = io.open(path, "rb"); if not f then return nil end
  local d = f:read("*a"); f:close(); return d
end
write(dir .. "/hello.txt", "hello")
check("md5file matches md5", Util.md5file(dir .. "/hello.txt") == Util.md5("hello"))
local missing, err = raises(Util.md5file, dir .. "/absent.txt")
check("md5file of a missing file raises its message", missing and tostring(err):find("md5file() fail, error:", 1, true), err)

-- DES
local key = "12345678"
local cipher = Util.EncryptDES(key, "abc")
check("DES of 3 characters gives 8 bytes", cipher and #cipher == 8)
check("DES decrypts with the padding NULs", Util.DecryptDES(key, cipher) == "abc\0\0\0\0\0")
check("DES with a short key gives nil", Util.EncryptDES("short", "abc") == nil)
check("DES of bad length gives nil", Util.DecryptDES(key, "1234567") == nil)

-- XOR and files
local scrambled = Util.xor("secret data", "k3y")
check("xor twice restores", Util.xor(scrambled, "k3y") == "secret data")
check("xor with a longer key", Util.xor("ab", "xyz123") == Util.xor("ab", "xy"))
Util.xorfile(dir .. "/hello.txt", dir .. "/hello.xor", "k")
check("xorfile", read(dir .. "/hello.xor") == Util.xor("hello", "k"))
local big = string.rep("the quick brown fox ", 5000)
write(dir .. "/big.txt", big)
Util.CompressFileLZMA(dir .. "/big.txt", dir .. "/big.lzma")
check("LZMA compresses", #read(dir .. "/big.lzma") < #big / 10)
Util.DecompressFileLZMA(dir .. "/big.lzma", dir .. "/big.out")
check("LZMA round trip", read(dir .. "/big.out") == big)
write(dir .. "/broken.lzma", "not lzma at all")
check("corrupt LZMA raises", raises(Util.DecompressFileLZMA, dir .. "/broken.lzma", dir .. "/broken.out"))
check("corrupt LZMA leaves no output", read(dir .. "/broken.out") == nil)

-- Paths
check("DataPath ends with /", Util.DataPath:sub(-1) == "/")
check("TempPath is a sibling", Util.TempPath:sub(-6) == "/temp/")
check("ConfigPath", Util.ConfigPath:sub(-8) == "/config/")
check("AppContentPath", Util.AppContentPath():sub(-1) == "/")
check("GetRelativePath is a file URL", Util.GetRelativePath():find("^file://") ~= nil)

-- Protocol files (the installed and built-in forms are covered by the host's own tests).
check("LoadPbString of a missing file is empty", Util.LoadPbString("nothing.pb") == "")
check("SearchPbFilePath of a missing file", Util.SearchPbFilePath("x.bytes") == nil)

-- Scene tree
local root = GameObject.New("Root")
local a = GameObject.New("A"); a.transform:SetParent(root.transform, false)
local b = GameObject.New("B"); b.transform:SetParent(a.transform, false)
local c = GameObject.New("C"); c.transform:SetParent(root.transform, false)
check("Child by path", Util.Child(root, "A/B") == b)
check("Child of a transform", Util.Child(root.transform, "C") == c)
check("Child missing", Util.Child(root, "A/Z") == nil)
check("Peer", Util.Peer(a, "C") == c)
Util.ClearChild(root.transform)
Host.Step(0.016)
check("ClearChild destroys every child", root.transform.childCount == 0 and IsNull(a) and IsNull(c))

-- Device and memory
check("NetAvailable", Util.NetAvailable() == true)
check("IsWifi", Util.IsWifi() == true)
Util.Vibrate()
check("PlayFullScreenMovie of a missing movie", Util.PlayFullScreenMovie("absent.mp4") == false)
Util.ClearMemory()
Util.Log("util script: log line")
Util.LogWarning("util script: warning line")

print(string.format("%d failed", failures))
os.exit(failures == 0 and 0 or 1)

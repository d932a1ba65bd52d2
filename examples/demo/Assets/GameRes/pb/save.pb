
ä

save.protodemo"Ç
Save
coins (Rcoins
best (Rbest
owned (	Rowned
games (Rgames.
levels (2.demo.Save.LevelsEntryRlevels9
LevelsEntry
key (	Rkey
value (Rvalue:8bproto3
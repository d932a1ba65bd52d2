
Ð
player.protodemo"±
Player
name (	Rname
level (Rlevel
items (	Ritems-
stats (2.demo.Player.StatsEntryRstats8

StatsEntry
key (	Rkey
value (Rvalue:8bproto3

g

save.prototiles"J
Save
coins (Rcoins
owned (	Rowned
placed (Rplacedbproto3
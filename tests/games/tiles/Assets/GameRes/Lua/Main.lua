require("tiles.game").Start()

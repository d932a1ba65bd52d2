{"name": "Sprites/Sprite-StaticColor", "kind": "StaticColor"}

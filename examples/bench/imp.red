;redcode-94
;name    Sprite
;author  The Zun developers
; An imp: one instruction that copies itself to the next word and then runs
; there. Nothing it writes stops another program, so it seldom wins, but a
; bomb is unlikely to hit it, and a program that runs into it becomes an imp
; too: most of its rounds are ties.

imp     MOV.I  0, 1

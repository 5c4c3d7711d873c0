;redcode-94
;name    Pebble
;author  The Zun developers
; A stone: it drops a DAT bomb every STEP words, the first one GAP words
; past its bomb, one bomb every three instructions, for ever. The bomb is
; also the pointer: its A-field holds where the next bomb goes ('*' reads
; through the A-field), and every copy dropped carries the pointer of the
; moment, which does no harm.
;
; Its own code is hit only where the pointer comes back onto the three
; words before the bomb, so STEP and GAP decide both how evenly the core is
; covered and how long the stone lives: Zunopt tunes them.

STEP    EQU  2668
GAP     EQU  100

        ORG  start
start   ADD.A  #STEP, bomb       ; the pointer moves on a step
        MOV.I  bomb, *bomb       ; and the bomb lands where it points
        JMP    start
bomb    DAT    #GAP, #0
